// Program options the platform hands to the game (the desktop program's command line), by name.
#pragma once

#include <map>
#include <string>

namespace tv {

class AppConfig {
public:
    static void set(const std::string& key, const std::string& value) { values()[key] = value; }
    static std::string get(const std::string& key, const std::string& fallback = "") {
        auto it = values().find(key);
        return it == values().end() ? fallback : it->second;
    }
    static bool has(const std::string& key) { return values().count(key) != 0; }
    static void clear() { values().clear(); }

private:
    static std::map<std::string, std::string>& values() {
        static std::map<std::string, std::string> v;
        return v;
    }
};

}  // namespace tv
