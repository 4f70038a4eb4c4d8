// TextureCache: one texture per resolved picture path.
#include "engine/render/TextureCache.h"

#include "engine/base/Log.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/PictureHeader.h"
#include "engine/render/ResourceFiles.h"
#include "engine/render/Texture2D.h"

namespace tv {
namespace {
// Holds the one instance. It is null before the first getInstance and again after destroyInstance,
// so a later getInstance starts with an empty cache.
TextureCache* gCache = nullptr;
}

TextureCache* TextureCache::getInstance() {
    if (!gCache) gCache = new TextureCache();
    return gCache;
}

// Works without an instance as well, since deleting null does nothing; the font cache is purged
// either way.
void TextureCache::destroyInstance() {
    delete gCache;
    gCache = nullptr;
    font::purgeCache();
}

TextureCache::~TextureCache() {
    removeAllTextures();
}

Texture2D* TextureCache::addImage(const std::string& file) {
    std::string path = resource::fullPath(file);
    if (path.empty()) {
        tv::log("TextureCache: image \"%s\" not found", tv::logText(file).c_str());
        return nullptr;
    }
    // The key is the resolved path, so two names that lead to the same file share one texture.
    auto it = _textures.find(path);
    if (it != _textures.end()) return it->second;
    // The size from the header only: screens make pictures they may never show (the stage list's
    // four tab backgrounds), and the first draw decodes the file, once.
    PictureSize size;
    const PictureHeader header = readPngFileSize(path, size);
    // Refused pictures are not stored, so asking again reads the header again.
    if (header != PictureHeader::Ok) {
        tv::log("TextureCache: image %s refused: %s", tv::logText(path).c_str(),
                pictureHeaderText(header, size).c_str());
        return nullptr;
    }
    Texture2D* t = Texture2D::createForFile(path, size.width, size.height);
    if (!t) {
        tv::log("TextureCache: image %s is empty or too large", tv::logText(path).c_str());
        return nullptr;
    }
    // This reference belongs to the cache and balances the autorelease of the new texture; the
    // remove methods give it back.
    t->retain();
    _textures[path] = t;
    return t;
}

Texture2D* TextureCache::getTextureForKey(const std::string& file) const {
    std::string path = resource::fullPath(file);
    // When the name no longer resolves it is tried as the key itself, so a texture whose file has
    // gone can still be found by its full path.
    auto it = _textures.find(path.empty() ? file : path);
    return it == _textures.end() ? nullptr : it->second;
}

// Searches by pointer, in time linear in the cache size. A texture that is not cached is left
// alone, without a release.
void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = _textures.begin(); it != _textures.end(); ++it)
        if (it->second == texture) {
            it->second->release();
            _textures.erase(it);
            return;
        }
}

void TextureCache::removeTextureForKey(const std::string& file) {
    if (Texture2D* t = getTextureForKey(file)) removeTexture(t);
}

void TextureCache::removeAllTextures() {
    for (auto& kv : _textures) kv.second->release();
    _textures.clear();
}

void TextureCache::removeUnusedTextures() {
    for (auto it = _textures.begin(); it != _textures.end();) {
        // A count of 1 is the cache's own reference. The loop steps forward only when it keeps an
        // entry, because erase already returns the next one.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tv
