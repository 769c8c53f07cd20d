// Subtitle files lying beside a video, which join the file's subtitle streams.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gst/gst.h>

namespace strevo {

class MediaGraph;

// Extensions of the subtitle files picked up beside a video (compared ignoring case).
inline constexpr const char *kSubtitleExtensions[] = {"srt", "vtt", "ssa", "ass", "sub"};
// At most this many files are picked up.
inline constexpr size_t kMaxSubtitleFiles = 8;

// Subtitle files for the video at videoPath, as desktop players pick them up: regular files in the
// video's own folder whose name is the video's name without its extension, optionally followed by a
// tag, then a subtitle extension ("film.srt", "film.en.srt" for "film.mkv"). Only names listed in
// that folder are considered, so nothing else can be reached. The exact name comes first, then the
// others by name.
std::vector<std::string> FindSubtitleFiles(const std::string &videoPath);

// The stream name a subtitle file is listed under: the language its tag names, if any, and the
// file's name ("English - film.en.srt").
std::string SubtitleFileStreamName(const std::string &videoPath, const std::string &filePath);

// Adds a source for each file to graph, whose subtitle stream joins the file's subtitle streams,
// and waits for each, at most until deadline, to list it. A file that cannot be read or parsed in
// time is taken out again: it never fails the open.
void AddSubtitleFiles(MediaGraph &graph, const std::string &videoPath, const std::vector<std::string> &files,
                      std::chrono::steady_clock::time_point deadline);

}  // namespace strevo
