// mosaira list [--recursive] [--all-formats] [FOLDER]: the photos the saver
// would show, one path a line on stdout in the catalogue's order, and on
// stderr every file left out with its reason, then a line of counts.
// Without FOLDER (or --folder), the configured image folder.
#pragma once

struct RunOptions;

// Runs the command on what follows "list" (argv[0] is "list"), the run
// options already taken out. The process exit code: 0, 1 when the folder
// cannot be read, 2 for a usage error.
int RunListCommand(int argc, char** argv, const RunOptions& options);
