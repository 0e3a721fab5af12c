// The interactive program: quorva [--no-mouse] [--dpi N] [DOCUMENTS].
#pragma once

// Sets up the device (documents folder, device root, registry), completes a
// record change that was cut short, takes over the terminal and runs the
// screens. Returns the exit code: 1 for a bad option or no usable terminal.
int RunApp(int argc, char** argv);
