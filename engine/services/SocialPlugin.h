// Stand-in for the social network plug-in, of which the game only initialises the SDK.
#pragma once

#include <string>
#include <vector>

namespace tv {

class SocialPlugin {
public:
    static void init();

    // Every call in order ("init").
    static const std::vector<std::string>& getCalls();
    static void reset();
};

}  // namespace tv
