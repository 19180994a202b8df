/*
 * Pulls pieces from the source at a running position and feeds them through a small state machine:
 * text, quoted text, then tag. Each call starts in text mode and leaves the position just past the
 * tag it returns, so successive calls walk the source once.
 */
#include "devlib/xml_token_reader.h"

namespace halvex::devlib {

// The check looks at the accumulated text, so a lone "\n" stays until more arrives: "\n" and then
// "ab" leaves "ab".
void XmlTokenReader::AppendText(std::string* text, std::string_view piece) {
  text->append(piece);
  // A line feed that opens an element's text is layout, not content.
  if (text->size() > 1 && (*text)[0] == '\n') text->erase(0, 1);
}

// *at_end is only ever set to true here, so the caller must clear it beforehand.
std::string XmlTokenReader::ReadToken(std::string* text, bool* at_end) {
  enum class Mode { kText, kQuotedText, kTag };
  Mode mode = Mode::kText;
  bool quoted_in_tag = false;
  std::string token;
  for (;;) {
    std::string_view piece = source_.Piece(position_, kPieceSize);
    if (piece.empty()) {
      *at_end = true;
      return token;
    }
    switch (mode) {
      case Mode::kText: {
        if (piece[0] == '<') {
          // The position stays put, so the next pass rereads this piece and "<" lands in the
          // token.
          mode = Mode::kTag;
          break;
        }
        // One space or control byte right before a tag is dropped.
        if (piece.size() > 1 && piece[1] == '<' && static_cast<unsigned char>(piece[0]) < '!') {
          position_ += 1;
          mode = Mode::kTag;
          break;
        }
        size_t stop = piece.find_first_of("<\"");
        if (stop == std::string_view::npos) {
          AppendText(text, piece);
          position_ += piece.size();
        } else if (piece[stop] == '<') {
          // White space before "<" is kept here: "ab <i>" yields "ab ", while " <i>" at a piece's
          // start loses its space.
          AppendText(text, piece.substr(0, stop));
          position_ += stop;
        } else {
          size_t close = piece.find('"', stop + 1);
          if (close == std::string_view::npos) {
            AppendText(text, piece);
            position_ += piece.size();
            // The closing quote may lie in a later piece; until it turns up, "<" counts as text.
            mode = Mode::kQuotedText;
          } else {
            AppendText(text, piece.substr(0, close + 1));
            position_ += close + 1;
          }
        }
        break;
      }
      case Mode::kQuotedText: {
        size_t close = piece.find('"');
        size_t taken = close == std::string_view::npos ? piece.size() : close + 1;
        AppendText(text, piece.substr(0, taken));
        position_ += taken;
        if (close != std::string_view::npos) mode = Mode::kText;
        break;
      }
      case Mode::kTag: {
        for (size_t i = 0; i < piece.size(); ++i) {
          if (piece[i] == '"') {
            // The flag outlives the piece, so a ">" inside an attribute value split across two
            // pieces still doesn't end the tag.
            quoted_in_tag = !quoted_in_tag;
          } else if (piece[i] == '>' && !quoted_in_tag) {
            token.append(piece.substr(0, i + 1));
            position_ += i + 1;
            return token;
          }
        }
        token.append(piece);
        position_ += piece.size();
        break;
      }
    }
  }
}

}  // namespace halvex::devlib
