// The static-method registry behind the Java bridge stand-in.
#include "engine/services/JavaBridge.h"

#include <map>
#include <tuple>

#include "engine/base/Log.h"

namespace tv {
namespace {
using Key = std::tuple<std::string, std::string, std::string>;
// Built on first use, so a registration made during static initialisation finds the map ready.
std::map<Key, std::function<void()>>& registry() {
    static std::map<Key, std::function<void()>> r;
    return r;
}
}  // namespace

void JavaBridge::registerStaticMethod(const std::string& className, const std::string& methodName,
                                      const std::string& signature, std::function<void()> method) {
    // Registering the same three strings again replaces the earlier method.
    registry()[Key(className, methodName, signature)] = std::move(method);
}

void JavaBridge::clear() {
    registry().clear();
}

bool JavaBridge::getStaticMethodInfo(JavaMethodInfo& info, const std::string& className,
                                     const std::string& methodName, const std::string& signature) {
    // The match is exact: a method registered with "()V" is not found under "(I)V", and `info`
    // then stays unchanged.
    auto it = registry().find(Key(className, methodName, signature));
    if (it == registry().end()) {
        log("JavaBridge: static method %s.%s%s not found", className.c_str(), methodName.c_str(),
            signature.c_str());
        return false;
    }
    info.className = className;
    info.methodName = methodName;
    info.signature = signature;
    // Points at the key inside the map, which later registrations do not move; it is valid until
    // clear(). The method below is a copy and outlives that.
    info.classID = &it->first;
    info.method = it->second;
    return true;
}

}  // namespace tv
