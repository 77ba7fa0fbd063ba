#pragma once
// Events are plain callables; an unset event does nothing when fired.

#include <functional>

class QObject;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TProgressEvent = std::function<void(QObject* Sender, int Percent)>;

template <class Event, class... Args>
void Fire(const Event& event, Args&&... args) {
  if (event) event(std::forward<Args>(args)...);
}
