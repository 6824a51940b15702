#pragma once

// Names that came from elsewhere (a peer's device and file names, a phone's folders) as the window and the link
// share's pages show them: a bidirectional control character could make a name read in another order than the one
// it is stored in ("photo\u202Efdp.exe" would read "photoexe.pdf"), so each is written out as "[U+202E]".
//
//   label.setText(withVisibleControls(offer.senderName));
//
// The text is otherwise kept as it is (no escaping): callers show it as plain text, or escape it for HTML.

#include <QString>

namespace tavelo {

// True for the Arabic letter mark, the left-to-right and right-to-left marks, embeddings, overrides and isolates.
[[nodiscard]] bool isBidiControl(char16_t unit);

// `text` with every bidirectional control written as "[U+XXXX]" (upper-case hexadecimal, four digits).
[[nodiscard]] QString withVisibleControls(const QString& text);

} // namespace tavelo
