/*
 * Reads the MQTT connection settings, each from an environment variable when it is set and
 * non-empty, else from the MQTT section of the shared ini file. mqttConfiguration reads the URL
 * first and splits it into scheme, host and port. It then reads the user, the password's first
 * line from a file, the topic prefix and the CA file. The first failing check stores its text in
 * the problem and ends the reading; the settings are stored only when every check passes.
 */
#include "modules/framework/core/mqtt_settings.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace modules::framework {
namespace {

constexpr std::size_t kMaxPasswordFile = 4096;

// An empty environment variable counts as unset, so the ini file's value is used then.
std::string setting(const EnvironmentLookup& environment, const IniFile& shared, const char* variable, const char* key) {
  if (std::optional<std::string> v = environment(variable); v && !v->empty()) return *v;
  if (std::optional<QString> v = shared.value(kMqttSection, key)) return v->toStdString();
  return {};
}

// "mqtt://host[:port]" or "mqtts://host[:port]", a trailing "/" allowed; an IPv6 address in
// brackets. A user or password in the URL is refused: the password would show in the log.
bool parseUrl(const std::string& url, MqttSettings& out, std::string& problem) {
  std::string rest;
  if (url.starts_with("mqtt://")) {
    rest = url.substr(7);
    out.tls = false;
    out.port = 1883;
  } else if (url.starts_with("mqtts://")) {
    rest = url.substr(8);
    out.tls = true;
    out.port = 8883;
  } else {
    problem = "the URL must begin with mqtt:// or mqtts://";
    return false;
  }
  if (rest.ends_with('/')) rest.pop_back();
  if (rest.find('@') != std::string::npos) {
    problem = "the URL must not hold a user or password (use User and PasswordFile)";
    return false;
  }
  if (rest.find('/') != std::string::npos) {
    problem = "the URL must not have a path";
    return false;
  }
  std::string portText;
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string::npos) {
      problem = "the URL's address lacks its ]";
      return false;
    }
    // For "[::1]:8883" the host is "::1" and the port text is "8883".
    out.host = rest.substr(1, close - 1);
    const std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') {
        problem = "the URL has text after its address";
        return false;
      }
      portText = after.substr(1);
    }
  } else if (const auto colon = rest.find(':'); colon != std::string::npos) {
    out.host = rest.substr(0, colon);
    portText = rest.substr(colon + 1);
  } else {
    out.host = rest;
  }
  if (out.host.empty()) {
    problem = "the URL names no host";
    return false;
  }
  // The trailing ':' case catches "host:", whose port text is empty; from_chars fails on it, so it
  // is refused rather than keeping the default port.
  if (!portText.empty() || rest.ends_with(':')) {
    int port = 0;
    const auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The ptr check refuses trailing text, as in "80x".
    if (ec != std::errc{} || ptr != portText.data() + portText.size() || port < 1 || port > 65535) {
      problem = "the URL's port is not a number from 1 to 65535";
      return false;
    }
    out.port = port;
  }
  return true;
}

// The first line of a regular file, without its line end.
bool readPassword(const std::string& file, std::string& out, std::string& problem) {
  struct stat st {};
  // The stat comes before opening, so directories and files over 4096 bytes are refused without
  // reading them.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxPasswordFile) {
    problem = "the password file " + file + " is not a readable file of at most 4 KiB";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    problem = "the password file " + file + " cannot be read";
    return false;
  }
  std::getline(in, out);
  // Drops a CR, so a file with Windows line ends gives the password without it.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return true;
}

}  // namespace

std::optional<std::string> processEnvironment(const char* name) {
  if (const char* v = std::getenv(name)) return std::string(v);
  return std::nullopt;
}

MqttConfiguration mqttConfiguration(const EnvironmentLookup& environment, const IniFile& shared) {
  MqttConfiguration result;
  MqttSettings s;
  s.url = setting(environment, shared, "VANTOR_MQTT_URL", "URL");
  // Without a URL, MQTT is left off: neither settings nor a problem are returned.
  if (s.url.empty()) return result;
  if (!parseUrl(s.url, s, result.problem)) return result;
  s.user = setting(environment, shared, "VANTOR_MQTT_USER", "User");
  const std::string passwordFile = setting(environment, shared, "VANTOR_MQTT_PASSWORD_FILE", "PasswordFile");
  if (!passwordFile.empty() && !readPassword(passwordFile, s.password, result.problem)) return result;
  if (std::string prefix = setting(environment, shared, "VANTOR_MQTT_TOPIC_PREFIX", "TopicPrefix"); !prefix.empty()) {
    while (prefix.ends_with('/')) prefix.pop_back();
    if (prefix.empty() || prefix.find_first_of("+#") != std::string::npos) {
      result.problem = "the topic prefix must not be empty or hold + or #";
      return result;
    }
    s.topicPrefix = prefix;
  }
  s.caFile = setting(environment, shared, "VANTOR_MQTT_CA_FILE", "CAFile");
  result.settings = std::move(s);
  return result;
}

}  // namespace modules::framework
