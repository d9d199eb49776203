"""scripts/install as a clinic's installer runs it, on this build's program
(built already: nothing is built and no package is installed), into folders
of its own and a folder standing for the system's menu.

The launcher it writes is read as a desktop environment reads it (the
Desktop Entry Specification's escapes and quoting), checked by
desktop-file-validate where that is installed, and its Exec is run from
another folder, with a stand-in for the program that says from where it
was started and with which settings.
"""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("PACER_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("PACER_BUILD_DIR", os.path.join(SOURCE, "build"))
INSTALL = os.path.join(SOURCE, "scripts", "install")

# The stand-in for the program: where it was started, and the settings it got.
STAND_IN = """#!/bin/sh
{
  printf 'cwd=%s\\n' "$(pwd)"
  printf 'PACER_LOG_ROOT=%s\\n' "${PACER_LOG_ROOT-(unset)}"
  printf 'PACER_WAND_PORT=%s\\n' "${PACER_WAND_PORT-(unset)}"
  for name in PACER_SETTINGS_FILE PACER_SETTINGS_LEFT_OUT PACER_SETTINGS_UNREADABLE; do
    eval "value=\\${$name-(unset)}"
    printf '%s=%s\\n' "$name" "$(printf '%s' "$value" | tr '\\n' '|')"
  done
} >"$PACER_STAND_IN_SAID"
"""


def exec_arguments(value):
    """The arguments of an Exec value: the string type's escapes undone
    first, then the words split at spaces outside double quotes, whose
    escapes (backslash before " ` $ \\) are undone; %% is %."""
    plain, i = [], 0
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            plain.append(escapes.get(value[i + 1], "\\" + value[i + 1]))
            i += 2
        else:
            plain.append(value[i])
            i += 1
    text = "".join(plain)
    words, word, quoted, i = [], None, False, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
                word += text[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                word += c
        elif c == '"':
            quoted = True
            word = word or ""
        elif c == " ":
            if word is not None:
                words.append(word)
                word = None
        else:
            word = (word or "") + c
        i += 1
    if quoted:
        raise ValueError("an unclosed quote in " + value)
    if word is not None:
        words.append(word)
    return [w.replace("%%", "%") for w in words]


def entry_keys(path):
    """The keys of a desktop entry's [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


class Install(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="pacer install ")
        # Others may enter it, as they may the folders a clinic installs in.
        os.chmod(self.tmp, 0o755)
        # Never the machine's own menu, whoever runs the tests.
        self.menu = os.path.join(self.tmp, "menu")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def install(self, folder, cwd=None, umask=0o022):
        env = dict(os.environ, PACER_INSTALL_BUILD=BUILD, PACER_INSTALL_MENU=self.menu)
        run = subprocess.run([INSTALL, folder], cwd=cwd or self.tmp, env=env, capture_output=True, text=True,
                             timeout=240, preexec_fn=lambda: os.umask(umask))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        return run.stdout

    def launch(self, launcher, cwd="/", user=None):
        """Runs the launcher's Exec from `cwd` (as `user`, when given) with
        the program replaced by the stand-in: what it said, by name."""
        argv = exec_arguments(entry_keys(launcher)["Exec"])
        folder = os.path.dirname(launcher)
        with open(os.path.join(folder, "pacer"), "w") as f:
            f.write(STAND_IN)
        os.chmod(os.path.join(folder, "pacer"), 0o755)
        said = os.path.join(self.tmp, "said")
        if os.path.exists(said):
            os.remove(said)
        env = {"PATH": "/usr/bin:/bin", "PACER_STAND_IN_SAID": said}
        if user is not None:
            # Where the stand-in, run as that user, may write what it says.
            said_in = os.path.join(self.tmp, "said by %d" % user)
            os.makedirs(said_in, exist_ok=True)
            os.chmod(said_in, 0o777)
            said = env["PACER_STAND_IN_SAID"] = os.path.join(said_in, "said")
        run = subprocess.run(argv, cwd=cwd, env=env, capture_output=True, text=True, timeout=30, user=user)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(said) as f:
            return dict(line.rstrip("\n").split("=", 1) for line in f)

    def validate(self, launcher):
        validator = shutil.which("desktop-file-validate")
        if validator is None:
            return
        run = subprocess.run([validator, launcher], capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""), launcher)

    def test_the_launcher_starts_the_program_from_any_folder(self):
        cases = [
            ("a folder with a space", os.path.join(self.tmp, "Clinic Programs", "pacer")),
            ("a relative folder", "relative folder/pacer"),
            ("characters the entry escapes", os.path.join(self.tmp, 'odd "name" $HOME `x` 100%')),
        ]
        for what, folder in cases:
            with self.subTest(what):
                self.install(folder)
                prefix = os.path.join(self.tmp, folder)
                launcher = os.path.join(prefix, "pacer.desktop")
                for name in ("pacer", "start-pacer"):
                    self.assertTrue(os.access(os.path.join(prefix, name), os.X_OK), name)
                with open(os.path.join(prefix, "pacer"), "rb") as f:
                    self.assertEqual(f.read(4), b"\x7fELF")
                for name in ("quv.bmp", "quv1.ico", "pacer.env"):
                    self.assertTrue(os.path.isfile(os.path.join(prefix, name)), name)
                self.assertTrue(os.listdir(os.path.join(prefix, "Fonts")))
                self.validate(launcher)
                keys = entry_keys(launcher)
                argv = exec_arguments(keys["Exec"])
                self.assertEqual(argv, [os.path.join(prefix, "start-pacer")])
                self.assertTrue(os.path.isabs(argv[0]))
                self.assertEqual(keys["Icon"].replace("\\\\", "\\"), os.path.join(prefix, "quv1.ico"))
                said = self.launch(launcher)
                self.assertEqual(said, {"cwd": "/", "PACER_LOG_ROOT": "(unset)", "PACER_WAND_PORT": "(unset)",
                                        "PACER_SETTINGS_FILE": "(unset)", "PACER_SETTINGS_LEFT_OUT": "(unset)",
                                        "PACER_SETTINGS_UNREADABLE": "(unset)"})

    def test_an_update_keeps_the_clinics_settings(self):
        prefix = os.path.join(self.tmp, "opt", "pacer")
        self.install(prefix)
        settings = os.path.join(prefix, "pacer.env")
        with open(settings, "a") as f:
            f.write("PACER_LOG_ROOT=/srv/clinic/Log Files\nPACER_WAND_PORT=/dev/serial/by-id/usb-wand-if00-port0\n")
        with open(settings, "rb") as f:
            before = f.read()
        self.install(prefix)
        with open(settings, "rb") as f:
            self.assertEqual(f.read(), before)
        said = self.launch(os.path.join(prefix, "pacer.desktop"), cwd=self.tmp)
        self.assertEqual(said["PACER_LOG_ROOT"], "/srv/clinic/Log Files")
        self.assertEqual(said["PACER_WAND_PORT"], "/dev/serial/by-id/usb-wand-if00-port0")
        self.assertEqual(said["cwd"], self.tmp)

    def test_an_update_keeps_what_an_earlier_exec_line_set(self):
        # As an earlier installation left it: the settings in the launcher's
        # Exec line, as its instructions said, and no settings file.
        prefix = os.path.join(self.tmp, "opt", "pacer")
        self.install(prefix)
        os.remove(os.path.join(prefix, "pacer.env"))
        launcher = os.path.join(prefix, "pacer.desktop")
        with open(launcher, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Pacemaker Programmer\n"
                    'Exec=env PACER_LOG_ROOT=/srv/clinic/LogFiles "%s/pacer"\nTerminal=false\n' % prefix)
        said_by_install = self.install(prefix)
        self.assertIn("PACER_LOG_ROOT=/srv/clinic/LogFiles", said_by_install)
        self.assertEqual(self.launch(launcher)["PACER_LOG_ROOT"], "/srv/clinic/LogFiles")
        self.assertFalse(os.path.exists(launcher + ".old"), "a launcher of this folder needs no copy")

    def test_the_systems_menu_never_loses_a_working_launcher_unsaid(self):
        other = os.path.join(self.tmp, "other installation")
        os.makedirs(other)
        shutil.copy("/bin/true", os.path.join(other, "pacer"))
        prefix = os.path.join(self.tmp, "opt", "pacer")
        # What the menu holds before; whether it is replaced; the settings it gives.
        cases = [
            ("none", None, True, {}),
            ("another working installation's", 'Exec="%s/pacer"\n' % other, False, {}),
            ("this folder's, with its settings", 'Exec=env PACER_WAND_PORT=/dev/ttyUSB3 "%s/pacer"\n' % prefix, True,
             {"PACER_WAND_PORT": "/dev/ttyUSB3"}),
            ("one whose program is gone", "Exec=/opt/gone/pacer\n", True, {}),
        ]
        for what, exec_line, replaced, settings in cases:
            with self.subTest(what):
                shutil.rmtree(self.menu, ignore_errors=True)
                shutil.rmtree(prefix, ignore_errors=True)
                in_menu = os.path.join(self.menu, "pacer.desktop")
                before = None
                if exec_line is not None:
                    os.makedirs(self.menu)
                    before = "[Desktop Entry]\nType=Application\nName=Pacemaker Programmer\n" + exec_line
                    with open(in_menu, "w") as f:
                        f.write(before)
                said = self.install(prefix)
                with open(in_menu) as f:
                    now = f.read()
                with open(os.path.join(prefix, "pacer.desktop")) as f:
                    ours = f.read()
                self.assertEqual(now, ours if replaced else before)
                if before is not None and replaced:
                    with open(in_menu + ".old") as f:
                        self.assertEqual(f.read(), before)
                    self.assertIn(in_menu + ".old", said)
                if not replaced:
                    self.assertIn("left as it is", said)
                    self.assertIn(other, said)
                got = self.launch(os.path.join(prefix, "pacer.desktop"))
                for name in ("PACER_LOG_ROOT", "PACER_WAND_PORT"):
                    self.assertEqual(got[name], settings.get(name, "(unset)"), name)

    def test_start_pacer_takes_the_settings_as_people_write_them(self):
        prefix = os.path.join(self.tmp, "opt", "pacer")
        self.install(prefix)
        settings = os.path.join(prefix, "pacer.env")
        root, port = "/srv/clinic/Log Files", "/dev/serial/by-id/usb-wand-if00-port0"
        # The file's bytes; the lines left out, as the program is handed them.
        cases = [
            ("export", "export PACER_LOG_ROOT=%s\nexport  PACER_WAND_PORT=%s\n" % (root, port), None),
            ("blanks around the =", "PACER_LOG_ROOT = %s\n  PACER_WAND_PORT\t=%s\n" % (root, port), None),
            ("a byte-order mark", "\ufeffPACER_LOG_ROOT=%s\nPACER_WAND_PORT=%s\n" % (root, port), None),
            ("Windows line ends", "# the clinic's\r\nPACER_LOG_ROOT=%s\r\nPACER_WAND_PORT=%s" % (root, port), None),
            ("lines that are no setting", "PACER_LOG_ROOT=%s\nPACER LOG ROOT /srv\nPACER_WAND_PORT=%s\n2X=1\n"
             % (root, port), "line 2: PACER LOG ROOT /srv|line 4: 2X=1"),
        ]
        for what, text, left_out in cases:
            with self.subTest(what):
                with open(settings, "w", encoding="utf-8", newline="") as f:
                    f.write(text)
                said = self.launch(os.path.join(prefix, "pacer.desktop"))
                self.assertEqual((said["PACER_LOG_ROOT"], said["PACER_WAND_PORT"]), (root, port))
                self.assertEqual(said["PACER_SETTINGS_LEFT_OUT"], left_out or "(unset)")
                self.assertEqual(said["PACER_SETTINGS_FILE"], settings if left_out else "(unset)")
                self.assertEqual(said["PACER_SETTINGS_UNREADABLE"], "(unset)")

    def test_a_settings_file_a_clinician_may_not_read_is_handed_to_the_program_to_say(self):
        if os.geteuid() != 0:
            self.skipTest("another user needs root to run as")
        prefix = os.path.join(self.tmp, "opt", "pacer")
        self.install(prefix)
        settings = os.path.join(prefix, "pacer.env")
        with open(settings, "a") as f:
            f.write("PACER_LOG_ROOT=/srv/clinic/LogFiles\n")
        os.chmod(settings, 0o600)
        said = self.launch(os.path.join(prefix, "pacer.desktop"), user=47301)
        self.assertEqual(said["PACER_SETTINGS_UNREADABLE"], "1")
        self.assertEqual(said["PACER_SETTINGS_FILE"], settings)
        self.assertEqual(said["PACER_LOG_ROOT"], "(unset)")

    def test_every_clinician_may_start_it_whatever_the_umask(self):
        for umask in (0o027, 0o077):
            with self.subTest(umask=oct(umask)):
                shutil.rmtree(self.menu, ignore_errors=True)
                prefix = os.path.join(self.tmp, "umask %o" % umask, "opt", "pacer")
                # A new folder; then an update over a folder and files left closed.
                for closed_before in (False, True):
                    if closed_before:
                        for path in (prefix, os.path.join(prefix, "Fonts"), os.path.join(prefix, "quv.bmp")):
                            os.chmod(path, 0o700)
                    self.install(prefix, umask=umask)
                    modes = {}
                    for folder, dirs, files in os.walk(os.path.dirname(os.path.dirname(prefix))):
                        for name in dirs + files:
                            modes[os.path.join(folder, name)] = os.stat(os.path.join(folder, name)).st_mode
                    programs = {os.path.join(prefix, "pacer"), os.path.join(prefix, "start-pacer")}
                    self.assertIn(os.path.join(prefix, "Fonts"), modes)
                    for path, mode in modes.items():
                        wanted = 0o755 if stat.S_ISDIR(mode) or path in programs else 0o644
                        self.assertEqual(oct(stat.S_IMODE(mode)), oct(wanted), path)
                    in_menu = os.path.join(self.menu, "pacer.desktop")
                    self.assertEqual(oct(stat.S_IMODE(os.stat(in_menu).st_mode)), oct(0o644))
                    self.assertEqual(oct(stat.S_IMODE(os.stat(self.menu).st_mode)), oct(0o755))

    def test_a_folder_above_that_clinicians_may_not_enter_fails_the_installation(self):
        closed = os.path.join(self.tmp, "closed")
        os.makedirs(closed)
        os.chmod(closed, 0o750)
        env = dict(os.environ, PACER_INSTALL_BUILD=BUILD, PACER_INSTALL_MENU=self.menu)
        run = subprocess.run([INSTALL, os.path.join(closed, "pacer")], cwd=self.tmp, env=env, capture_output=True,
                             text=True, timeout=240)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn("may not enter %s" % closed, run.stderr)


if __name__ == "__main__":
    unittest.main()
