// Stand-in for the phone build's bridge to static Java methods: a registry the desktop fills.
#pragma once

#include <functional>
#include <string>

namespace tv {

// What a successful lookup hands back. classID stands for the local class reference the
// phone's bridge returns; release it with JavaBridge::releaseLocalRef after the call.
struct JavaMethodInfo {
    std::string className;
    std::string methodName;
    std::string signature;
    const void* classID = nullptr;
    std::function<void()> method;

    void call() const {
        if (method) method();
    }
};

// Methods are keyed by class (slash form, "org/example/AppActivity"), name and JNI signature
// ("()V"); all three must match. Frame-loop thread only.
class JavaBridge {
public:
    static void registerStaticMethod(const std::string& className, const std::string& methodName,
                                     const std::string& signature, std::function<void()> method);
    // Forgets every registered method (tests).
    static void clear();

    // True and `info` filled when the method is registered; otherwise "not found" is logged.
    static bool getStaticMethodInfo(JavaMethodInfo& info, const std::string& className,
                                    const std::string& methodName, const std::string& signature);
    // Nothing to free on the desktop; kept so callers read like the phone build.
    static void releaseLocalRef(const void* ref) { (void)ref; }
};

}  // namespace tv
