/*
 * Changes the text box through a QTextCursor, whose edits enter the document's undo history, with
 * each change inside one edit block so that a single undo reverts it whole.
 */
#include "text_box_steps.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

void replace_text_step(QTextEdit* box, const QString& text) {
  QTextCursor cursor(box->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  // Plain text, without the formatting of what it replaces.
  cursor.setCharFormat(QTextCharFormat());
  cursor.insertText(text, QTextCharFormat());
  cursor.endEditBlock();
  box->setTextCursor(cursor);
}

void append_text_step(QTextEdit* box, const QString& text) {
  if (text.isEmpty()) return;
  const QString before = box->toPlainText();
  // "a" followed by "b" gives "a\nb"; "a\n" followed by "b" gives the same, with no blank line
  // between.
  const bool new_line = !before.isEmpty() && !before.endsWith(QLatin1Char('\n'));
  QTextCursor cursor(box->document());
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  cursor.insertText(new_line ? QLatin1Char('\n') + text : text, QTextCharFormat());
  cursor.endEditBlock();
  box->setTextCursor(cursor);
}

void take_back_step(QTextEdit* box) {
  QTextDocument* document = box->document();
  document->undo();
  // undo() alone would leave the step ready to be redone.
  document->clearUndoRedoStacks(QTextDocument::RedoStack);
}
