// CommandLine.h: the program's command line: kestrivo [options] [FILE|FOLDER...].
#pragma once

#include <QString>
#include <QStringList>

// How a file opened outside the File menu (command line, drop, File > Recent, desktop) is shown.
enum class OpenLayout {
    Auto,       // as Core detects the file's layout; a flat file opens as 2D
    Flat,       // as "Open 2D file..." would
    LeftRight,  // as "Open 3D Left/Right video file..." would
    TopBottom,  // as "Open 3D Top/Bottom video file..." would
};

struct StartOptions {
    QStringList files;                    // files and folders, played one after another; empty: start idle
    OpenLayout layout = OpenLayout::Auto;
    bool fullScreen = false;
    // A film from two cameras (--left, --right): both set, or neither.
    QString left, right;
};

struct CommandLineResult {
    StartOptions options;
    // -1: go on and start the program. Otherwise leave at once with this exit code, after printing
    // `output` (help or version, to standard output) or `error` (to standard error).
    int exitCode = -1;
    QString output;
    QString error;
};

// The version the program reports.
inline constexpr char kKestrivoVersion[] = "1.3";

// Parses the program's arguments (arguments[0] is the program name).
CommandLineResult ParseCommandLine(const QStringList &arguments);

// The value of --3d for a layout, and back; false for an unknown word.
bool ParseLayout(const QString &word, OpenLayout *layout);
