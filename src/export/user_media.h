// How the encoder opens a media file the user brought (a song's sound, a background video): only as one of the
// containers the program reads, and only from the local file itself. A playlist or a list of files (HLS, DASH,
// a concat script) would make it read other files of the user's, wherever they lie; it is refused instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirolune {

// The encoder's names of the containers the program reads: MP4, M4A, MOV and 3GP; MP3; raw AAC; WAV; FLAC; Ogg
// (Vorbis, Opus); Matroska and WebM; AVI; MPEG program and transport streams; AIFF; ASF (WMA, WMV). None of them
// reads another file (the MOV reader's references to outside data stay off, as they are unless asked for).
inline constexpr std::string_view kUserMediaFormats = "mov,mp3,aac,wav,flac,ogg,matroska,avi,mpeg,mpegts,aiff,asf";

// The input options that go right before "-i" and the file's path. The limits hold for whatever the file would
// open in turn; a file of another container ends the run with the refusal `refused_format` finds.
std::vector<std::string> user_media_input_options();

// When the encoder's error output says that it refused a file's container: the encoder's name for that
// container ("hls", "concat"), empty when it gave none.
std::optional<std::string> refused_format(std::string_view errors);

}  // namespace mirolune
