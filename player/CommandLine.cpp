// CommandLine.cpp: options and the file argument of the program.
#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <array>
#include <utility>

namespace {

// Turns an argument list into a result that holds either start options or an exit code with text
// to print; nothing here prints or exits. The checks run in a fixed order: parse errors, help,
// version, the layout word, then the camera pair, and the first one that applies returns. Files,
// pair and full screen are filled in only once every check has passed, so exitCode keeps its -1 on
// that path alone. This table maps the words of --3d to layouts.
const std::array<std::pair<const char *, OpenLayout>, 4> kLayouts{{
    {"auto", OpenLayout::Auto},
    {"2d", OpenLayout::Flat},
    {"sbs", OpenLayout::LeftRight},
    {"tb", OpenLayout::TopBottom},
}};

// The parser's help, with the usage line naming the program as it was started. The command line is
// read before the application object exists, and without one Qt has no program name to give.
QString HelpText(const QCommandLineParser &parser, const QStringList &arguments)
{
    // Swaps the word between "Usage: " and the next space. In "Usage: prog [options]" the prefix
    // is 7 characters long and the space sits at 11, so 4 characters are replaced. Text that
    // starts differently is returned unchanged.
    QString text = parser.helpText();
    // Directories are dropped, so "/usr/bin/kestrivo" gives "kestrivo".
    QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    if (name.isEmpty())
        name = QStringLiteral("kestrivo");
    const QString usage = QStringLiteral("Usage: ");
    if (text.startsWith(usage)) {
        const qsizetype end = text.indexOf(QLatin1Char(' '), usage.size());
        if (end > 0)
            text.replace(usage.size(), end - usage.size(), name);
    }
    return text;
}

}  // namespace

bool ParseLayout(const QString &word, OpenLayout *layout)
{
    // The whole word must match, in any case: "SBS" gives LeftRight. For an unknown word *layout
    // is left untouched.
    for (const auto &[name, value] : kLayouts)
        if (word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            *layout = value;
            return true;
        }
    return false;
}

CommandLineResult ParseCommandLine(const QStringList &arguments)
{
    CommandLineResult result;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kestrivo: a stereoscopic 3D video player. Plays the files given one after another; "
                       "a folder stands for its video files in natural order."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption layout(
        QStringLiteral("3d"),
        QStringLiteral("How the files are laid out: auto (as detected; the default), 2d (an ordinary video), "
                       "sbs (two views side by side, left first), tb (two views one above the other)."),
        QStringLiteral("auto|2d|sbs|tb"), QStringLiteral("auto"));
    const QCommandLineOption fullScreen(QStringLiteral("fullscreen"), QStringLiteral("Start full screen."));
    const QCommandLineOption left(QStringLiteral("left"),
                                  QStringLiteral("A film from two cameras: the left camera's file (with --right)."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption right(QStringLiteral("right"),
                                   QStringLiteral("A film from two cameras: the right camera's file (with --left)."),
                                   QStringLiteral("FILE"));
    parser.addOption(layout);
    parser.addOption(fullScreen);
    parser.addOption(left);
    parser.addOption(right);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Video files or folders to play."),
                                 QStringLiteral("[FILE|FOLDER...]"));

    // parse() only reports a failure, where process() would print and exit by itself. That is why
    // help and version are also answered by hand below.
    if (!parser.parse(arguments)) {
        result.exitCode = 2;
        result.error = parser.errorText() + QLatin1Char('\n');
        return result;
    }
    // Tested before the option values, so --help together with a bad --3d word still prints the
    // help and exits with 0.
    if (parser.isSet(help)) {
        result.exitCode = 0;
        result.output = HelpText(parser, arguments);
        return result;
    }
    if (parser.isSet(version)) {
        result.exitCode = 0;
        result.output = QStringLiteral("kestrivo %1\n").arg(QLatin1String(kKestrivoVersion));
        return result;
    }
    // Without --3d the parser supplies the default "auto", which takes the same path through the
    // table.
    if (!ParseLayout(parser.value(layout), &result.options.layout)) {
        result.exitCode = 2;
        result.error = QStringLiteral("Unknown value for --3d: %1 (use auto, 2d, sbs or tb)\n").arg(parser.value(layout));
        return result;
    }
    // The inequality catches one option without the other; the second part catches an empty file
    // name, as in "--left= --right=b.mkv".
    if (parser.isSet(left) != parser.isSet(right) ||
        (parser.isSet(left) && (parser.value(left).isEmpty() || parser.value(right).isEmpty()))) {
        result.exitCode = 2;
        result.error = QStringLiteral("--left and --right go together: give both files of the pair\n");
        return result;
    }
    // Testing --left alone is enough, as the check above has made sure that --right is set with
    // it.
    if (parser.isSet(left) && !parser.positionalArguments().isEmpty()) {
        result.exitCode = 2;
        result.error = QStringLiteral("Give either --left and --right or files to play, not both\n");
        return result;
    }
    // Without the pair both values are empty strings, which keeps the rule of both or neither.
    result.options.left = parser.value(left);
    result.options.right = parser.value(right);
    result.options.files = parser.positionalArguments();
    result.options.fullScreen = parser.isSet(fullScreen);
    return result;
}
