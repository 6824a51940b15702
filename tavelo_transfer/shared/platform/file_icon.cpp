/*
 * Maps a file extension to a glyph name through a hash that is built once from a short table of
 * groups. The table stays readable, while a lookup needs one hash access instead of a scan through
 * the lists.
 */
#include "file_icon.h"

#include <QHash>

namespace tavelo::shared {

namespace {

struct Group {
    const char* glyph;
    const char* extensions; // blank-separated
};

// First match wins; an extension is listed in one group only.
constexpr Group kGroups[] = {
    {"file_image", "jpg jpeg png gif webp svg bmp ico tiff heic"},
    {"file_video", "mp4 mov avi mkv wmv flv webm"},
    {"file_audio", "mp3 wav flac aac ogg wma m4a"},
    {"file_archive", "zip rar 7z tar gz bz2 xz dmg iso"},
    {"file_document", "pdf doc docx odt rtf txt md log cfg ini conf"},
    {"file_spreadsheet", "xls xlsx ods csv"},
    {"file_presentation", "ppt pptx odp"},
    {"file_data", "json yaml yml toml"},
    {"file_code", "html htm xml xhtml dart py js ts java kt swift rs go c cpp h cs rb php"},
    {"file_script", "sh bash zsh bat ps1"},
    {"file_app", "exe app msi deb rpm apk"},
    {"file_database", "sql db sqlite"},
    {"file_key", "key pem crt cer"},
};

// Extensions in the table must be in lower case, because the lookup lowers its argument, and
// separated by one blank: a doubled blank would give an empty key, and names without an extension
// would then get that group's glyph.
QHash<QString, QString> makeTable()
{
    QHash<QString, QString> table;
    for (const Group& group : kGroups)
        for (const QString& extension : QString::fromLatin1(group.extensions).split(QLatin1Char(' ')))
            if (!table.contains(extension))
                table.insert(extension, QString::fromLatin1(group.glyph));
    return table;
}

} // namespace

QString getFileIcon(const QString& extension)
{
    static const QHash<QString, QString> table = makeTable();
    return table.value(extension.toLower(), kGenericFileGlyph);
}

} // namespace tavelo::shared
