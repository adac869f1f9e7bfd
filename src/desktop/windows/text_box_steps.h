#pragma once

#include <QString>

class QTextEdit;

// The program's own changes to the text box, each one step of its undo history, so that Ctrl+Z
// brings back what a result, a failure message or "识别中…" took the place of. setPlainText would
// clear that history.

// Everything in the box replaced by `text`, as plain text.
void replace_text_step(QTextEdit* box, const QString& text);
// `text` added at the end, on a line of its own when the box holds text that does not end in a
// line break. Nothing for an empty `text`.
void append_text_step(QTextEdit* box, const QString& text);
// The last step taken back, and nothing left to redo: the step is gone, not set aside.
void take_back_step(QTextEdit* box);
