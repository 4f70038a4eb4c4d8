// SpriteFrameCache: sheet plist reading and frame registration.
#include "engine/scene/SpriteFrameCache.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/Plist.h"
#include "engine/render/ResourceFiles.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrame.h"

namespace tv {
namespace {

// Turns sprite-sheet property lists into named SpriteFrame objects and keeps them in one shared
// cache. A load runs in stages: parseSheet turns the text into plain records without needing a
// texture, then the texture is loaded, then addSheet checks each record against the texture's size
// and registers it. An unreadable plist or texture ends the load before any frame is registered,
// while a single bad frame is logged and left out. The cache holds one reference per registered
// name, and lookups hand out borrowed pointers.
SpriteFrameCache* gFrameCache = nullptr;
// No sheet of ours comes near this; larger numbers are garbage.
constexpr float kMaxCoordinate = 65536;

// NaN fails here as well as infinity, which readFrame relies on to detect missing numbers.
bool sane(float v) {
    return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate;
}
// A zero size passes, and so does a negative origin: the texture's size is not known yet, so
// addSheet does the bounds check.
bool saneRect(const Rect& r) {
    return sane(r.origin.x) && sane(r.origin.y) && sane(r.size.width) && sane(r.size.height) &&
           r.size.width >= 0 && r.size.height >= 0;
}

// On false, out may already hold the rejected numbers, because the range check runs after parsing.
// Callers must then ignore it or assign a fallback; the same goes for pointField and sizeField.
bool rectField(const PlistValue& d, std::string_view key, Rect& out) {
    const PlistValue* v = d.get(key);
    return v && v->type == PlistValue::Type::String && parsePlistRect(v->text, out) && saneRect(out);
}
bool pointField(const PlistValue& d, std::string_view key, Vec2& out) {
    const PlistValue* v = d.get(key);
    return v && v->type == PlistValue::Type::String && parsePlistPoint(v->text, out) && sane(out.x) &&
           sane(out.y);
}
bool sizeField(const PlistValue& d, std::string_view key, Size& out) {
    const PlistValue* v = d.get(key);
    return v && v->type == PlistValue::Type::String && parsePlistSize(v->text, out) && sane(out.width) &&
           sane(out.height) && out.width >= 0 && out.height >= 0;
}

// One frame dictionary; false when a field it needs is missing or nonsense.
bool readFrame(const PlistValue& d, int format, SpriteFrameCache::FrameRecord& f) {
    // Format 0 spells the geometry out as separate numbers. The NAN defaults make an absent x, y,
    // width or height fail saneRect, whereas offsets default to 0 and the original size to the
    // frame's own.
    if (format == 0) {
        float x = static_cast<float>(d.numberFor("x", NAN)), y = static_cast<float>(d.numberFor("y", NAN));
        float w = static_cast<float>(d.numberFor("width", NAN)),
              h = static_cast<float>(d.numberFor("height", NAN));
        f.rect = Rect(x, y, w, h);
        if (!saneRect(f.rect)) return false;
        f.offset = Vec2(static_cast<float>(d.numberFor("offsetX", 0)),
                        static_cast<float>(d.numberFor("offsetY", 0)));
        // The sign is dropped, so an originalWidth of -40 is read as 40.
        f.sourceSize = Size(std::fabs(static_cast<float>(d.numberFor("originalWidth", w))),
                            std::fabs(static_cast<float>(d.numberFor("originalHeight", h))));
        return sane(f.offset.x) && sane(f.offset.y) && sane(f.sourceSize.width) && sane(f.sourceSize.height);
    }
    if (format == 1 || format == 2) {
        if (!rectField(d, "frame", f.rect)) return false;
        // A rotated key in a format 1 sheet is ignored.
        f.rotated = format == 2 && d.boolFor("rotated", false);
        Rect colorRect;
        bool hasColorRect = rectField(d, "sourceColorRect", colorRect);
        if (!sizeField(d, "sourceSize", f.sourceSize)) f.sourceSize = f.rect.size;
        // A failed read may have left bad numbers in f.offset, so it is zeroed before the
        // fallback.
        if (!pointField(d, "offset", f.offset)) {
            f.offset = Vec2::ZERO;
            // Example: in a 100x80 picture, a colour rect at (10, 5) sized 40x20 has its middle at
            // (30, 15), giving the offset (30 - 50, 40 - 15) = (-20, 25). The y term is subtracted
            // the other way round because the rect counts down from the top while offsets count
            // up.
            if (hasColorRect)  // the trimmed rect measured from the top-left instead
                f.offset = Vec2(colorRect.getMidX() - f.sourceSize.width / 2,
                                f.sourceSize.height / 2 - colorRect.getMidY());
        }
        return true;
    }
    // format 3
    if (!rectField(d, "textureRect", f.rect)) return false;
    Size spriteSize;
    // textureRect gives the position, and a valid spriteSize overrides its size. This must come
    // before the spriteSourceSize fallback, which copies f.rect.size.
    if (sizeField(d, "spriteSize", spriteSize)) f.rect.size = spriteSize;
    f.rotated = d.boolFor("textureRotated", false);
    if (!pointField(d, "spriteOffset", f.offset)) f.offset = Vec2::ZERO;
    if (!sizeField(d, "spriteSourceSize", f.sourceSize)) f.sourceSize = f.rect.size;
    // An alias that is empty or not a string is passed over without rejecting the frame.
    if (const PlistValue* aliases = d.get("aliases"); aliases && aliases->type == PlistValue::Type::Array)
        for (const PlistValue& a : aliases->array)
            if (a.type == PlistValue::Type::String && !a.text.empty()) f.aliases.push_back(a.text);
    return true;
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!gFrameCache) gFrameCache = new SpriteFrameCache();
    return gFrameCache;
}

// Drops the cache's references too, so a frame nobody else retained dies here. A later getInstance
// starts with an empty cache.
void SpriteFrameCache::destroyInstance() {
    delete gFrameCache;
    gFrameCache = nullptr;
}

SpriteFrameCache::~SpriteFrameCache() {
    removeSpriteFrames();
}

// Returns true even if every frame was skipped; false means that the text, its frames dictionary
// or its format number was unusable.
bool SpriteFrameCache::parseSheet(std::string_view text, Sheet& out, std::string* error,
                                  std::vector<std::string>* warnings) {
    // Clears what an earlier parse left, so a reused Sheet does not mix two files.
    out = Sheet();
    PlistValue root;
    std::string parseError;
    if (!parsePlist(text, root, &parseError)) {
        if (error) *error = "not a property list: " + parseError;
        return false;
    }
    const PlistValue* frames = root.get("frames");
    if (!frames || !frames->isDict()) {
        if (error) *error = "no frames dictionary";
        return false;
    }
    bool formatGiven = false;
    if (const PlistValue* meta = root.get("metadata"); meta && meta->isDict()) {
        formatGiven = meta->get("format") != nullptr;
        double format = meta->numberFor("format", 0);
        // Checked before the cast to int. Fractions such as 2.5 differ from their floor, and so
        // does NaN, which compares unequal even to itself.
        if (format < 0 || format > 3 || format != std::floor(format)) {
            if (error) *error = "unknown sheet format";
            return false;
        }
        out.format = static_cast<int>(format);
        out.textureFileName = meta->stringFor("textureFileName");
        if (out.textureFileName.empty()) out.textureFileName = meta->stringFor("realTextureFileName");
    }
    for (size_t i = 0; i < frames->keys.size(); ++i) {
        const std::string& name = frames->keys[i];
        const PlistValue& value = frames->values[i];
        FrameRecord f;
        f.name = name;
        int format = out.format;
        // Decided frame by frame, leaving out.format at 0. A "frame" key is read as format 2
        // rather than 1 so that a rotated flag is honoured.
        if (!formatGiven)  // sheets without a format say it through their keys
            format = value.get("textureRect") ? 3 : value.get("frame") ? 2 : 0;
        if (name.empty() || !value.isDict() || !readFrame(value, format, f)) {
            if (warnings) warnings->push_back(name);
            continue;
        }
        out.frames.push_back(std::move(f));
    }
    return true;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    return addSpriteFramesWithFile(plist, "");
}

// Does not consult _loadedFiles: loading the same plist again reads it again and replaces the
// frames of the same names.
bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    std::string path = resource::fullPath(plist);
    std::string text;
    if (path.empty() || !resource::readFile(path, text)) {
        tv::log("SpriteFrameCache: sheet \"%s\" not found", tv::logText(plist).c_str());
        return false;
    }
    Sheet sheet;
    std::string error;
    std::vector<std::string> skipped;
    if (!parseSheet(text, sheet, &error, &skipped)) {
        tv::log("SpriteFrameCache: sheet \"%s\" unreadable: %s", tv::logText(plist).c_str(),
                tv::logText(error).c_str());
        return false;
    }
    for (const std::string& name : skipped)
        tv::log("SpriteFrameCache: frame \"%s\" of \"%s\" has bad fields; skipped", tv::logText(name).c_str(),
                tv::logText(plist).c_str());
    // A texture name passed by the caller is used as it stands; only a name taken from the
    // metadata or the plist is placed in the plist's directory.
    std::string textureName = textureFile;
    if (textureName.empty()) {
        textureName = sheet.textureFileName;
        if (textureName.empty()) {
            // Example: "ui/menu.plist" becomes "ui/menu.png", then "menu.png". The folder is cut
            // off because the directory of the resolved path is put in front below.
            size_t dot = plist.rfind('.');
            textureName = (dot == std::string::npos ? plist : plist.substr(0, dot)) + ".png";
            textureName = textureName.substr(
                textureName.rfind('/') == std::string::npos ? 0 : textureName.rfind('/') + 1);
        }
        // Relative to the plist, which may itself have been found anywhere on the search paths.
        if (textureName[0] != '/') textureName = resource::directoryOf(path) + textureName;
    }
    Texture2D* texture = TextureCache::getInstance()->addImage(textureName);
    if (!texture) {
        tv::log("SpriteFrameCache: texture \"%s\" of sheet \"%s\" not loaded",
                tv::logText(textureName).c_str(), tv::logText(plist).c_str());
        return false;
    }
    addSheet(sheet, texture, plist);
    // Stored in the caller's spelling, not as the resolved path, so isSpriteFramesWithFileLoaded
    // must be asked with the same string.
    _loadedFiles.insert(plist);
    return true;
}

bool SpriteFrameCache::addSheet(const Sheet& sheet, Texture2D* texture, const std::string& source) {
    float tw = texture->getContentSize().width, th = texture->getContentSize().height;
    for (const FrameRecord& f : sheet.frames) {
        // rect keeps the unrotated size, so a rotated frame swaps the sides for the bounds check.
        // A 30x50 frame at x = 100 covers 50x30 texels and needs a texture at least 150 wide.
        float w = f.rotated ? f.rect.size.height : f.rect.size.width;
        float h = f.rotated ? f.rect.size.width : f.rect.size.height;
        if (f.rect.origin.x < 0 || f.rect.origin.y < 0 || f.rect.origin.x + w > tw ||
            f.rect.origin.y + h > th) {
            tv::log("SpriteFrameCache: frame \"%s\" of \"%s\" lies outside its texture; skipped",
                    tv::logText(f.name).c_str(), tv::logText(source).c_str());
            continue;
        }
        // The new frame is autoreleased; the retain in addSpriteFrame is what keeps it.
        SpriteFrame* frame =
            SpriteFrame::createWithTexture(texture, f.rect, f.rotated, f.offset, f.sourceSize);
        addSpriteFrame(frame, f.name);
        // Aliases share the one frame object, with one reference per name, so removing one name
        // leaves the others valid.
        for (const std::string& alias : f.aliases) addSpriteFrame(frame, alias);
    }
    return true;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return _loadedFiles.count(plist) != 0;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame || name.empty()) return;
    // Retained before the old entry is released: if the same frame is registered again under its
    // name, releasing first could destroy it.
    frame->retain();
    // The first name sticks, so a frame reached through an alias still reports its main name.
    if (frame->getName().empty()) frame->setName(name);
    auto it = _frames.find(name);
    if (it != _frames.end()) {
        it->second->release();
        it->second = frame;
    } else {
        _frames.emplace(name, frame);
    }
}

// The pointer is borrowed. A caller that keeps it past a removal or replacement of the name must
// retain it.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = _frames.find(name);
    return it == _frames.end() ? nullptr : it->second;
}

// Leaves _loadedFiles alone, so the sheet still counts as loaded after its frames are removed one
// by one.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = _frames.find(name);
    if (it == _frames.end()) return;
    it->second->release();
    _frames.erase(it);
}

void SpriteFrameCache::removeSpriteFrames() {
    for (auto& kv : _frames) kv.second->release();
    _frames.clear();
    // Forgotten together with the frames, so that no sheet is reported as loaded when its frames
    // are gone.
    _loadedFiles.clear();
}

}  // namespace tv
