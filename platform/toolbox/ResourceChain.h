// The Resource Manager's state: open resource files, their order in the chain and the current
// file. Resources.cpp builds the public calls on it; every member expects the caller to hold
// mutex().
#pragma once

#include "toolbox/Resources.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fv::resources {

// One resource of an open file.
struct Resource {
    ResType type = 0;
    ResID id = 0;
    uint8_t attributes = 0;
    std::optional<std::string> name;
    // The data as the file holds it (or will, once written).
    std::vector<uint8_t> stored;
    // The resource's handle while it is in memory; `loaded` tells whether it holds the data
    // (SetResLoad(false) hands out empty handles).
    Handle handle = nullptr;
    bool loaded = false;
};

// One open resource file.
struct ResourceFile {
    ResFileRefNum refNum = kResFileNotOpened;
    // The fork's path, to recognise a second open of the same file; empty for the system file.
    std::string identity;
    bool writable = false;
    uint16_t attributes = 0;
    // Resources in file order; a resource added with the id of an older one comes first.
    std::vector<std::unique_ptr<Resource>> resources;

    bool CanChange() const { return writable && !(attributes & mapReadOnly); }
    bool HasChanges() const;
    Resource* Find(ResType type, ResID id) const;
    Resource* FindNamed(ResType type, ConstStr255Param name) const;
    // The types in the order of their first resource.
    std::vector<ResType> Types() const;
    std::vector<Resource*> OfType(ResType type) const;
};

class ResourceChain {
public:
    static ResourceChain& Instance();

    std::mutex& mutex() { return mutex_; }

    ResourceFile* File(ResFileRefNum refNum) const;
    ResourceFile* FileWithIdentity(const std::string& identity) const;
    ResourceFile* Current() const { return File(current_); }
    ResFileRefNum current() const { return current_; }
    void SetCurrent(ResFileRefNum refNum) { current_ = refNum; }
    void SetApplication(ResFileRefNum refNum) { application_ = refNum; }
    bool resLoad() const { return resLoad_; }
    void SetResLoad(bool load) { resLoad_ = load; }

    // The current file and every file below it, in search order.
    std::vector<ResourceFile*> SearchOrder() const;
    // Puts a newly opened file on top of the chain and makes it current.
    ResourceFile& Open(std::unique_ptr<ResourceFile> file);
    // Takes a file out of the chain; the next file down becomes current when it was.
    std::unique_ptr<ResourceFile> Close(ResFileRefNum refNum);
    OSErr Move(ResFileRefNum refNum, RsrcChainLocation where);

    // The file and resource whose handle this is, or nulls.
    std::pair<ResourceFile*, Resource*> Owner(Handle h) const;
    // Gives the resource a handle holding its data (noErr, or memFullErr).
    OSErr Load(Resource& resource) const;
    // Writes the file's changes into its fork.
    OSErr Write(ResourceFile& file) const;

private:
    ResourceChain();
    size_t IndexOf(ResFileRefNum refNum) const;

    std::mutex mutex_;
    // Top of the chain first; the system file is always in it.
    std::vector<std::unique_ptr<ResourceFile>> chain_;
    ResFileRefNum current_ = kSystemResFile;
    ResFileRefNum application_ = kResFileNotOpened;
    bool resLoad_ = true;
};

} // namespace fv::resources
