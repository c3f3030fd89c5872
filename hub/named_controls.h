/*
 * Each helper creates a widget owned by `parent` through Qt's parent-child ownership, sets its
 * object name and returns the raw pointer, which the caller does not delete. Names and texts are
 * read as Latin-1.
 */
#pragma once
// Controls made with the object name a designer gave them: tests and tools find them by it.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace hub {

inline QPushButton* button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

inline QLabel* label(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(QString::fromLatin1(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

inline QLineEdit* edit(QWidget* parent, const char* name, const char* text) {
  auto* e = new QLineEdit(QString::fromLatin1(text), parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

inline QComboBox* dropDown(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->addItems(items);
  // The first item is chosen explicitly, so the control starts with a selection.
  c->setCurrentIndex(0);
  return c;
}

}  // namespace hub
