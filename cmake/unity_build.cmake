# Unity (jumbo) builds: a target's sources are compiled in batches, one
# translation unit a batch, so the headers and inline code they share are
# read and compiled once a batch instead of once a file. A batch is sound
# only when no source in it can change what another means, so each target
# lists the sources compiled alone, as in a normal build:
# - a helper or constant of a name that a file-local one (anonymous
#   namespace or static) of another source of the target also has, whatever
#   its signature: in one batch the two would clash, or one overload would
#   quietly take the other's calls;
# - a using directive or declaration at file level, which would reach the
#   sources after it in the batch.
# A new source of that kind goes into its target's list. A clash the list
# misses shows as a redefinition, or an ambiguous name, in a
# Unity/unity_N_cxx.cxx file. -DPACER_UNITY_BUILD=OFF compiles every file
# alone.
option(PACER_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)

# pacer_unity(TARGET BATCH_SIZE N [ALONE file...]): files relative to the
# source folder of the target's directory (the top folder for the libraries).
function(pacer_unity target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BATCH_SIZE" "ALONE")
  if(NOT PACER_UNITY_BUILD OR NOT TARGET ${target})
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${arg_BATCH_SIZE})
  # GCC takes every source a batch includes for a header, and so warns of
  # each class with a base in an anonymous namespace (a test fixture) as of
  # a header's class that other files would see; no other file sees it.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(arg_ALONE)
    set_source_files_properties(${arg_ALONE} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
