#pragma once
// A control of a window by its object name: tests press and read a window's controls as a user
// does, without the window handing its widgets out.

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

template <class T = QWidget>
T* Control(const QWidget& Window, const char* Name) {
  T* control = Window.findChild<T*>(QString::fromLatin1(Name));
  if (control == nullptr) ADD_FAILURE() << "no control " << Name;
  return control;
}
