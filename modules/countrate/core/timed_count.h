#pragma once
// The Ostrel module's timed count: sums the counts of a preset number of seconds. It runs
// exactly while the window's Start button is disabled; reaching the preset or Stop ends it,
// nothing else does (a lost signal only holds back the messages, closing the window hides
// it, Clear zeroes the sums and counting goes on).

#include <QObject>
#include <QString>
#include <cstdint>

namespace modules::framework {
class Module;
}

namespace modules::countrate {

class TimedCount : public QObject {
  Q_OBJECT

 public:
  explicit TimedCount(framework::Module& module) : module_(module) {}

  bool running() const { return running_; }
  std::int32_t elapsed() const { return elapsed_; }
  std::int64_t total() const { return total_; }
  std::int32_t presetSeconds() const { return preset_; }
  // The two display fields: empty after Clear, the sums once a second is counted.
  const QString& elapsedText() const { return elapsedText_; }
  const QString& totalText() const { return totalText_; }

  // A count message's count, when running.
  void takeCount(std::int32_t count);
  // "Start" with the preset field's text; refusals are reported and change nothing else.
  void start(const QString& presetText);
  void stop();
  void clear();
  // The preset field's key filter: whether `key` typed at the end of `text` is accepted; an
  // accepted digit makes the new text the preset at once.
  bool acceptPresetKey(const QString& text, QChar key);

 signals:
  void changed();

 private:
  framework::Module& module_;
  bool running_ = false;
  std::int32_t elapsed_ = 0;
  // Wider than a second's count: corrected counts can sum past 32 bits in a long count.
  std::int64_t total_ = 0;
  std::int32_t preset_ = 0;
  QString elapsedText_;
  QString totalText_;
};

}  // namespace modules::countrate
