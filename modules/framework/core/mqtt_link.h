#pragma once
// What the module needs of a connection to an MQTT broker, so that the readings' messages
// can be built and checked without one. The real connection (modules/framework/mqtt) keeps
// its own network thread: nothing here may block the per-second processing.

#include <QByteArray>
#include <functional>
#include <string>
#include <vector>

namespace modules::framework {

struct MqttMessage {
  std::string topic;
  QByteArray payload;
  bool retain = false;
  // When set, gives the payload on the link's own thread: the per-second processing then
  // only copies the values the text is made of.
  std::function<QByteArray()> deferredPayload;

  QByteArray text() const { return deferredPayload ? deferredPayload() : payload; }
  bool operator==(const MqttMessage& o) const { return topic == o.topic && text() == o.text() && retain == o.retain; }
};

struct MqttSession {
  std::string clientId;
  // Published by the broker when the connection ends without a goodbye (a program killed,
  // a machine gone); published by the program itself when it ends normally.
  MqttMessage will;
  // Published first on every connection: the retained status and discovery configs, which
  // a broker restarted without persistence would otherwise have forgotten.
  std::vector<MqttMessage> announcements;
};

class MqttLink {
 public:
  virtual ~MqttLink() = default;
  // Starts connecting (once); returns at once.
  virtual void open(MqttSession session) = 0;
  // Queues a message to be delivered at least once (QoS 1), in order; returns at once. It
  // may wait for the next flush.
  virtual void publish(MqttMessage message) = 0;
  // Sends what was queued. Apart from publish, so that waking the link's thread (which may
  // take the processor from the caller at once) happens after the per-second processing.
  virtual void flush() {}
};

}  // namespace modules::framework
