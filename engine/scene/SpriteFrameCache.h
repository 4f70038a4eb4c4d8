// Named sprite frames loaded from sprite-sheet property lists (the texture-packer XML form,
// formats 0 to 3: plain, trimmed and rotated frames, aliases).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/Types.h"

namespace tv {

class SpriteFrame;
class Texture2D;

class SpriteFrameCache {
public:
    // One frame as the sheet describes it; geometry in sheet pixels.
    struct FrameRecord {
        std::string name;
        Rect rect;  // in the texture, from its top-left, unrotated width and height
        bool rotated = false;
        Vec2 offset;  // centre of the trimmed picture from the centre of the original, y up
        Size sourceSize;
        std::vector<std::string> aliases;
    };
    struct Sheet {
        int format = 0;
        std::string textureFileName;  // as written in the metadata, relative to the plist
        std::vector<FrameRecord> frames;
    };

    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    // Loads the frames of a sheet; the texture is the metadata's file next to the plist (or,
    // without metadata, the plist's name with ".png"). False (logged) when the plist or the
    // texture cannot be read; frames whose rectangle leaves the texture are skipped and logged.
    bool addSpriteFramesWithFile(const std::string& plist);
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null when there is no such frame (the caller logs in its own terms).
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();
    size_t getSpriteFrameCount() const { return _frames.size(); }

    // Reads sheet text; never trusts it. False with a message when it is no sheet at all;
    // individual frames with bad fields are left out (and named in `warnings`).
    static bool parseSheet(std::string_view plistText, Sheet& out, std::string* error = nullptr,
                           std::vector<std::string>* warnings = nullptr);

private:
    SpriteFrameCache() = default;
    ~SpriteFrameCache();
    bool addSheet(const Sheet& sheet, Texture2D* texture, const std::string& source);

    std::unordered_map<std::string, SpriteFrame*> _frames;  // retained
    std::set<std::string> _loadedFiles;
};

}  // namespace tv
