// Textures by resolved file path, shared by every sprite that shows the same picture.
#pragma once

#include <string>
#include <unordered_map>

namespace tv {

class Texture2D;

class TextureCache {
public:
    static TextureCache* getInstance();
    static void destroyInstance();

    // The texture of a picture file, loaded on first use; null (logged) when the file is
    // missing or not a picture.
    Texture2D* addImage(const std::string& file);
    // Already loaded textures only.
    Texture2D* getTextureForKey(const std::string& file) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& file);
    void removeAllTextures();
    // Drops the textures nothing else holds.
    void removeUnusedTextures();
    size_t getTextureCount() const { return _textures.size(); }

private:
    TextureCache() = default;
    ~TextureCache();
    std::unordered_map<std::string, Texture2D*> _textures;  // retained
};

}  // namespace tv
