// Where kestravox finds its read-only data and where it keeps what it
// writes. Run from the build folder everything lies beside the executable
// (the program directory). Installed, the executable sits in <prefix>/bin
// and its data in <prefix>/share/kestravox/; what the program writes then
// goes to the user's own folders (XDG config and state homes), since the
// prefix belongs to the system. Every path here is internal (EUC-JP) text
// ending in "/".
#pragma once
#include <string>
#include <vector>

// The real folder of the running executable (/proc/self/exe, links
// resolved). Never the current directory: when /proc is missing, an argv0
// holding a "/" is resolved instead, else the result is empty.
std::string executableDirectory(const char *argv0);

// The program directory the calls below work from, set at start-up.
extern std::string programDirectory;

// Whether the program directory is an installed bin/ folder (with its
// share/kestravox/ beside it).
bool placesInstalled();
// Read-only data, first found wins: the program directory, then the
// installed data folder.
std::vector<std::string> dataDirectories();
// Path of a data file: the first folder that holds it, else the program
// directory's (so a message names the expected place).
std::string dataFilePath(const char *name);

// Folder for the settings, literal history, build settings and the user's
// own language libraries: the program directory while it is writable and
// not installed, else $XDG_CONFIG_HOME/kestravox/ (~/.config/kestravox/),
// created on first use. Empty when no folder could be made.
std::string userDirectory();
// Folder for automatic saves: the program directory as above, else
// $XDG_STATE_HOME/kestravox/ (~/.local/state/kestravox/).
std::string autoSaveDirectory();
// Language library folders in lookup order: the user's folder, then the
// data folders, without repeats.
std::vector<std::string> libraryDirectories();
