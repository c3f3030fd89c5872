#pragma once
// Where a module publishes its readings, if anywhere. Off unless configured: by the
// environment (VANTOR_MQTT_URL, VANTOR_MQTT_USER, VANTOR_MQTT_PASSWORD_FILE,
// VANTOR_MQTT_TOPIC_PREFIX, VANTOR_MQTT_CA_FILE) or by the [MQTT] section of the shared
// vantor-usb.ini in the config folder (URL, User, PasswordFile, TopicPrefix, CAFile); a
// variable that is set wins over its key. The password is only ever read from a file, so
// that it appears in no process list, environment dump or log.

#include <functional>
#include <optional>
#include <string>

#include "modules/framework/core/ini_file.h"

namespace modules::framework {

inline constexpr const char* kSharedIniName = "vantor-usb.ini";
inline constexpr const char* kMqttSection = "MQTT";

struct MqttSettings {
  std::string url;  // as configured, for the log
  std::string host;
  int port = 1883;
  bool tls = false;  // mqtts://
  std::string user;
  std::string password;  // from the password file; never logged
  std::string topicPrefix = "vantor-usb";
  std::string caFile;  // empty: the system's certificate folder
};

struct MqttConfiguration {
  std::optional<MqttSettings> settings;  // none: publishing is off
  std::string problem;                   // why it is off although something was configured
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The settings from the environment and the shared file. A URL that cannot be used, or a
// password file that cannot be read, leaves publishing off and says why.
MqttConfiguration mqttConfiguration(const EnvironmentLookup& environment, const IniFile& shared);

// The process's own environment.
std::optional<std::string> processEnvironment(const char* name);

}  // namespace modules::framework
