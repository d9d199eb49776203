/*
 * Keeps the program's numbered texts in one constant array and hands them out by number through
 * numberedText, the one function here that other files can call. A text has no stored key: its
 * number is its position in the array, counted from 1, and the number written after each entry is
 * there for the reader only. Adding, removing or moving an entry therefore renumbers the texts
 * that follow it. The array is built at compile time and never changes, so lookups can come in any
 * order, even while other static objects are still being set up.
 */
#include "platform/text_table.h"

#include <array>
#include <string_view>

namespace {

// Texts 1 to 271 in order. Double spaces, the trailing blank of 271 and the
// repeated texts are part of what the program shows.
constexpr std::array<std::string_view, kResTextCount> ResText = {
    "Serial No.",                                                                           // 1
    "Battery",                                                                              // 2
    "Model",                                                                                // 3
    "Mode",                                                                                 // 4
    "Rate",                                                                                 // 5
    "Amp",                                                                                  // 6
    "PW",                                                                                   // 7
    "Sens",                                                                                 // 8
    "Hysteresis",                                                                           // 9
    "Refractory",                                                                           // 10
    "Polarity",                                                                             // 11
    "Blanking",                                                                             // 12
    "Upper Rate",                                                                           // 13
    "PVARP",                                                                                // 14
    "AVI(pace/sens)",                                                                       // 15
    "Dynamic AVI",                                                                          // 16
    "A-Tachy Therapy",                                                                      // 17
    "Night Rate Parameters",                                                                // 18
    "Rate Response",                                                                        // 19
    "Features",                                                                             // 20
    "Bi-Vent",                                                                              // 21
    "LV PW",                                                                                // 22
    "A-LV Delay",                                                                           // 23
    "LV Amp",                                                                               // 24
    "Rate Drop",                                                                            // 25
    "1st and 2nd Detection",                                                                // 26
    "Upper and Lower Limit",                                                                // 27
    "RD Rate and  Duration",                                                                // 28
    "Pacemaker Programmer for",                                                             // 29
    "Dual Chamber Pacemaker",                                                               // 30
    "Auto Threshold Measure",                                                               // 31
    "Multi programmable Pacemaker",                                                         // 32
    "Dual Chamber Rate Responsive Pacemaker",                                               // 33
    "Single Chamber Pacemaker",                                                             // 34
    "Cardiac Resynchronisation Therapy",                                                    // 35
    "Version",                                                                              // 36
    "A-Trigger Rate",                                                                       // 37
    "1st Detection (Beats)",                                                                // 38
    "2nd Detection (Beats)",                                                                // 39
    "Lower Limit(BPM)",                                                                     // 40
    "Intervention Beats",                                                                   // 41
    "Intervention Rate (BPM)",                                                              // 42
    "Upper Limit(BPM)",                                                                     // 43
    "Day Time (Hours)",                                                                     // 44
    "Day Time (Min)",                                                                       // 45
    "Night Time (Hours)",                                                                   // 46
    "Night Time (Min)",                                                                     // 47
    "AT Entry Counts(Cycles)",                                                              // 48
    "AT Exit Counts(Cycles)",                                                               // 49
    "Ready",                                                                                // 50
    "Pacing A-LV Interval",                                                                 // 51
    "Pacing V-V Interval(ms)",                                                              // 52
    "Up Time (Sec)",                                                                        // 53
    "Down Time(m)",                                                                         // 54
    "Slope",                                                                                // 55
    "Auto Switch to Day rate on Activity",                                                  // 56
    "Counts",                                                                               // 57
    "Interval",                                                                             // 58
    "Period",                                                                               // 59
    "Pace",                                                                                 // 60
    "ECG Gain",                                                                             // 61
    "ECG Sensitivity",                                                                      // 62
    "Heart Rate",                                                                           // 63
    "Patient Name",                                                                         // 64
    "Dr. Name",                                                                             // 65
    "Hospital",                                                                             // 66
    "Implant",                                                                              // 67
    "Follow up",                                                                            // 68
    "Lead Srno",                                                                            // 69
    "Pacemaker Srno",                                                                       // 70
    "Date",                                                                                 // 71
    "Save",                                                                                 // 72
    "Save As JPG",                                                                          // 73
    "Enabled",                                                                              // 74
    "Disabled",                                                                             // 75
    "Set",                                                                                  // 76
    "Pacemaker Date and Time",                                                              // 77
    "System Date and Time",                                                                 // 78
    "Read",                                                                                 // 79
    "Write",                                                                                // 80
    "Lead Monitor",                                                                         // 81
    "Monitor Only",                                                                         // 82
    "Age",                                                                                  // 83
    "Male",                                                                                 // 84
    "Female",                                                                               // 85
    "Start",                                                                                // 86
    "End",                                                                                  // 87
    "Next",                                                                                 // 88
    "Automatic",                                                                            // 89
    "Intervention",                                                                         // 90
    "Estimated",                                                                            // 91
    "Remaining",                                                                            // 92
    "Calculation",                                                                          // 93
    "Parameter",                                                                            // 94
    "Histogram",                                                                            // 95
    "Files",                                                                                // 96
    "Open",                                                                                 // 97
    "Implant Data",                                                                         // 98
    "Patient Info",                                                                         // 99
    "Tools",                                                                                // 100
    "Interrogate",                                                                          // 101
    "Program",                                                                              // 102
    "Urgent Programming",                                                                   // 103
    "Impedance",                                                                            // 104
    "Marker",                                                                               // 105
    "Statistics",                                                                           // 106
    "Temporary",                                                                            // 107
    "Threshold",                                                                            // 108
    "Activity",                                                                             // 109
    "Reset",                                                                                // 110
    "Interface Battery",                                                                    // 111
    "ECG Recording",                                                                        // 112
    "Interface Version",                                                                    // 113
    "Set Date/time",                                                                        // 114
    "ECG",                                                                                  // 115
    "ECG ON",                                                                               // 116
    "ECG OFF",                                                                              // 117
    "Log Browser",                                                                          // 118
    "Open Command Log",                                                                     // 119
    "Print Command Log",                                                                    // 120
    "Open ECG Log",                                                                         // 121
    "Open Threshold Log",                                                                   // 122
    "Life",                                                                                 // 123
    "About",                                                                                // 124
    "Language",                                                                             // 125
    "Print",                                                                                // 126
    "OK",                                                                                   // 127
    "Cancel",                                                                               // 128
    "Retry",                                                                                // 129
    "Error",                                                                                // 130
    "ON",                                                                                   // 131
    "OFF",                                                                                  // 132
    "YES",                                                                                  // 133
    "NO",                                                                                   // 134
    "Pacemaker is programmed with Invalid value, Press Urgent button",                      // 135
    "Magnet Switch On",                                                                     // 136
    "Noise Detected",                                                                       // 137
    "VSP will be ON",                                                                       // 138
    "Activity",                                                                             // 139
    "Please make sure that Amplitude is at safe value",                                     // 140
    "AM will be OFF, Please check Amplitude is at safe value",                              // 141
    "Auto measure will be OFF above 4.5 Volts",                                             // 142
    "Auto measure will be ON between 2.5V and 4.5V",                                        // 143
    "AM will be OFF in this mode",                                                          // 144
    "If A AM is ON then VSP should be ON",                                                  // 145
    "Please check Serial No. and then press OK",                                            // 146
    "Temporary Programming End",                                                            // 147
    "Order in Progress >>>>",                                                               // 148
    "Interface Battery",                                                                    // 149
    "Interface Model",                                                                      // 150
    "No data to show",                                                                      // 151
    "Press OK to confirm pacemaker reset",                                                  // 152
    "pacemaker reset OK",                                                                   // 153
    "Impedance is",                                                                         // 154
    "Can not measure impedance in this mode",                                               // 155
    "Marker Off OK",                                                                        // 156
    "Marker On OK",                                                                         // 157
    "Switch off Auto Mode",                                                                 // 158
    "Urgent Programming OK",                                                                // 159
    "Interrogation OK",                                                                     // 160
    "Programming OK",                                                                       // 161
    "Writing Info OK",                                                                      // 162
    "Threshold End OK",                                                                     // 163
    "Threshold  OK",                                                                        // 164
    "Statistics Read OK",                                                                   // 165
    "Statistics Reset OK",                                                                  // 166
    "Reading",                                                                              // 167
    "Please enter numbers only",                                                            // 168
    "Please Enter time > 0",                                                                // 169
    "Please check Entered Time",                                                            // 170
    "Threshold Test can not be Performed in This Mode",                                     // 171
    "Please turn OFF Auto Measure for Threshold Test",                                      // 172
    "Select an Option for Threshold",                                                       // 173
    "Temporary Programming ON",                                                             // 174
    "Temporary programming is not allowed in current Mode",                                 // 175
    "Please confirm to reset internal counters",                                            // 176
    "Lead Monitoring is not enabled",                                                       // 177
    "Unknown Pacemaker",                                                                    // 178
    "Version",                                                                              // 179
    "Record value is not correct",                                                          // 180
    "Threshold Found",                                                                      // 181
    "End of Limit",                                                                         // 182
    "A AM will be OFF",                                                                     // 183
    "V AM will be OFF",                                                                     // 184
    "Amplitude will be",                                                                    // 185
    "Noise",                                                                                // 186
    "Do you want to save parameters",                                                       // 187
    "Activity Read Error",                                                                  // 188
    "Unknown Model",                                                                        // 189
    "Pacemaker Reset Error",                                                                // 190
    "Impedance Error",                                                                      // 191
    "Impedance Error, Timeout",                                                             // 192
    "Pacemaker is not Interrogated, Interrogate?",                                          // 193
    "Pacemaker is not Interrogated",                                                        // 194
    "Marker Mode Error",                                                                    // 195
    "Interface connection lost, please check connection",                                   // 196
    "Communication Lost",                                                                   // 197
    "Interface not Found",                                                                  // 198
    "Telemetry Error",                                                                      // 199
    "Programming Error",                                                                    // 200
    "Interrogation Error",                                                                  // 201
    "Urgent Programming Error",                                                             // 202
    "Reading Info Error",                                                                   // 203
    "Please check Entered Time, Time is out of range",                                      // 204
    "Please check Entered Time",                                                            // 205
    "Threshold Error",                                                                      // 206
    "Initial values Programming Error, Please check parameters",                            // 207
    "Temporary programming Error",                                                          // 208
    "Reading Statistics Error",                                                             // 209
    "Statistics Reset Error",                                                               // 210
    "Date & Time Read Error",                                                               // 211
    "Setting Date and Time Error",                                                          // 212
    "Pacemaker is programmed with Invalid value, Press Urgent button",                      // 213
    "Writing Info Error",                                                                   // 214
    "Invalid Value",                                                                        // 215
    "Please Reposition Wand",                                                               // 216
    "Period of Basic Rate - AV Delay should not be less than 250 ms",                       // 217
    "Basic Rate should be less than Upper rate",                                            // 218
    "Basic rate should be less than Target Upper Rate",                                     // 219
    "Period of Basic rate should be more than Refractory Period",                           // 220
    "A Ref + Sensing AV delay should be less than period of Upper rate",                    // 221
    "A Ref can't be greater than PVARP",                                                    // 222
    "PVARP + AV delay should be less than period of Basic rate",                            // 223
    "PVARP + A to LV delay should be less than period of  Basic rate",                      // 224
    "V Ref + AV delay should be less than period of Basic rate",                            // 225
    "V Ref + A to LV delay should be less than period of Basic rate",                       // 226
    "Blanking period should be less than AV Delay",                                         // 227
    "Blanking period should be less than A to LV Delay",                                    // 228
    "Refractory should be less than period of Upper rate",                                  // 229
    "Refractory period should be less than period of target Upper Rate",                    // 230
    "Pacing AV delay should be greater than first sensing AV delay",                        // 231
    "First sensing AV delay should be greater than second sensing AV delay",                // 232
    "Second sensing AV delay should be greater than last sensing AV delay",                 // 233
    "Basic rate should be less than first dynamic rate",                                    // 234
    "Second dynamic rate should be greater than first dynamic rate",                        // 235
    "Second dynamic rate should be less than upper rate",                                   // 236
    "AV Hyst+AVD+PVARP should be at least 5ms less than period of Target Upper Rate",       // 237
    "AV Hyst+AVD+VRP should be at least 5ms less than period of Target Upper Rate",         // 238
    "AV Hyst+AVD+250ms(ARC) should be at least 5ms less than period of Target Upper Rate",  // 239
    "PVARP + AV Delay should be at least 5ms less than period of Rate",                     // 240
    "PVARP + AV Delay + AV Hyst should be at lest 5ms less than period of Rate",            // 241
    "VREF + AV Delay should be at least 5ms less than period of Rate",                      // 242
    "VREF + AV Delay + AV Hyst should be at least 5ms less than period of Rate",            // 243
    "AV Delay should be Greater than Blanking period",                                      // 244
    "AV/SAV Delay should be Greater than Blanking period",                                  // 245
    "S AVD + PVARP should be less than period of Rate",                                     // 246
    "S AVD + AV Hyst + PVARP should be less than period of Rate",                           // 247
    "S AVD + V ref should be less than period of Rate",                                     // 248
    "S AVD + AV Hyst + V ref should be less than period of Rate",                           // 249
    "Period of Target Upper rate - AV Delay should not be less than 250ms",                 // 250
    "AV Hyst + V Ref period should be less than period of Upper Rate",                      // 251
    "S AVD + A Ref period should be less than period of Upper Rate",                        // 252
    "S AVD + AV Hyst + A Ref period should be less than period of Upper Rate",              // 253
    "PVARP should be less than period of target Upper Rate",                                // 254
    "A Trigger Rate should be 4 bpm more than basic Rate",                                  // 255
    "A Trigger Rate should be 4 bpm more than Upper Rate",                                  // 256
    "A Trigger Rate should be 4 bpm more than target Upper Rate",                           // 257
    "Basic rate - Hysteresis can not be less than 32 BPM",                                  // 258
    "Basic rate - Hysteresis can not be less than 30 BPM",                                  // 259
    "ARC is only valid if Ref period is greater than 250ms",                                // 260
    "The Period of Basic Rate +   Hysteresis should be less than 1992 ms",                  // 261
    "Basic Rate should be less than Lower limit of rate drop",                              // 262
    "Upper limit should be greater than Lower limit of rate drop",                          // 263
    "Upper limit should be less than rate drop Intervention rate",                          // 264
    "1st detection beats should be greater than 2nd detection beats",                       // 265
    "Night Rate should be less than Basic Rate",                                            // 266
    "Night Rate Time should be more than Day Rate Time",                                    // 267
    "Night rate - Hysteresis can not be less than 30 BPM",                                  // 268
    "Blanking can not be less than 68ms if A AM is ON",                                     // 269
    "AV/SAV Delay should be Greater than 110 ms",                                           // 270
    "Refractory period should be less than period of Basic rate ",                          // 271
};

}  // namespace

// Works in three steps: shift the number by the language offset, reject what falls outside the
// table, then copy the entry found. The result depends on the entries standing in their exact
// places, and the compiler guards only part of that. One entry too many does not compile, but one
// too few leaves an empty text at the end, and a comma lost between two entries joins them into
// one text and moves each later text down by one number. Several texts occur twice, such as
// "Activity" under 109 and 139, so a text cannot be turned back into its number.
std::string numberedText(std::int16_t id) {
    // The sum is made in int, not in the 16 bits of `id`, so even the largest id plus an offset
    // cannot overflow. It also stays signed, which lets a zero or negative number reach the range
    // check below as it is instead of wrapping round to a large positive one. With the offset at 0
    // the number passes through unchanged: id 101 gives index 101.
    const int index = static_cast<int>(id) + LangOffset;
    // The check comes after the offset is added, so it covers the number that is really looked up.
    // Both ends belong to the range: 1 and 271 pass, 0, -1 and 272 do not. It has to stand before
    // the array access, because the array's operator[] does no checking of its own, and an index
    // of 0 would turn into a huge position once 1 is taken off and the result made unsigned. No
    // entry in the table is empty, so an empty result can only mean a number out of range.
    if (index < 1 || index > kResTextCount) return {};
    // Numbers start at 1 and array positions at 0, hence the step down by one: index 101 reads
    // position 100, "Interrogate", and index 271 reads position 270, the last one. The cast to an
    // unsigned type loses nothing here, since the check above leaves only 1 to 271. The caller
    // gets a string of its own and may change it without touching the table. The copy takes the
    // view's full length, so double spaces and the trailing blank of text 271 come through.
    return std::string(ResText[static_cast<std::size_t>(index - 1)]);
}
