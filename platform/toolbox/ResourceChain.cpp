/*
 * Keeps the open resource files as one ordered list, top first, and answers lookups, loads and
 * saves on it. A file enters through Open, which also makes it current, and leaves through Close,
 * which hands it back to the caller; searches run from the current file down. A resource's bytes
 * sit in stored, Load copies them into a handle, and Write gathers changed handles back into a new
 * fork. The current and application files are remembered by reference number, so reordering the
 * list does not disturb them.
 */
#include "toolbox/ResourceChain.h"

#include "toolbox/Forks.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"
#include "toolbox/ResourceMap.h"

#include <algorithm>
#include <cstring>

namespace fv::resources {

namespace {

std::vector<uint8_t> HandleBytes(Handle h) {
    const Size size = GetHandleSize(h);
    if (size <= 0)
        return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// The data a resource will have in its file: its handle's when it was changed.
std::vector<uint8_t> DataToWrite(const Resource& r) {
    // A changed resource whose handle was never filled still writes its stored bytes; taking the
    // handle's would replace the data with an empty block.
    if ((r.attributes & resChanged) && r.handle && r.loaded)
        return HandleBytes(r.handle);
    return r.stored;
}

} // namespace

bool ResourceFile::HasChanges() const {
    if (attributes & mapChanged)
        return true;
    return std::any_of(resources.begin(), resources.end(),
                       [](const auto& r) { return (r->attributes & resChanged) != 0; });
}

Resource* ResourceFile::Find(ResType type, ResID id) const {
    for (const auto& r : resources) {
        if (r->type == type && r->id == id)
            return r.get();
    }
    return nullptr;
}

Resource* ResourceFile::FindNamed(ResType type, ConstStr255Param name) const {
    // The name is a Pascal string: byte 0 is the length and the text follows, so 3, 'a', 'b', 'c'
    // gives "abc".
    const std::string wanted(reinterpret_cast<const char*>(name) + 1, name[0]);
    for (const auto& r : resources) {
        if (r->type == type && r->name && *r->name == wanted)
            return r.get();
    }
    return nullptr;
}

std::vector<ResType> ResourceFile::Types() const {
    std::vector<ResType> types;
    for (const auto& r : resources) {
        if (std::find(types.begin(), types.end(), r->type) == types.end())
            types.push_back(r->type);
    }
    return types;
}

std::vector<Resource*> ResourceFile::OfType(ResType type) const {
    std::vector<Resource*> found;
    for (const auto& r : resources) {
        if (r->type == type)
            found.push_back(r.get());
    }
    return found;
}

ResourceChain& ResourceChain::Instance() {
    static ResourceChain* chain = new ResourceChain; // outlives every static user
    return *chain;
}

ResourceChain::ResourceChain() {
    // Starts without resources, and mapReadOnly keeps CanChange false. Its presence makes the
    // initial value of current_ a file that File can find.
    auto system = std::make_unique<ResourceFile>();
    system->refNum = kSystemResFile;
    system->attributes = mapReadOnly;
    chain_.push_back(std::move(system));
}

size_t ResourceChain::IndexOf(ResFileRefNum refNum) const {
    for (size_t i = 0; i < chain_.size(); ++i) {
        if (chain_[i]->refNum == refNum)
            return i;
    }
    // The list's size means "not found"; callers compare against it before indexing.
    return chain_.size();
}

ResourceFile* ResourceChain::File(ResFileRefNum refNum) const {
    const size_t i = IndexOf(refNum);
    return i < chain_.size() ? chain_[i].get() : nullptr;
}

ResourceFile* ResourceChain::FileWithIdentity(const std::string& identity) const {
    for (const auto& f : chain_) {
        // Files without an identity are skipped, so an empty argument matches nothing.
        if (!f->identity.empty() && f->identity == identity)
            return f.get();
    }
    return nullptr;
}

std::vector<ResourceFile*> ResourceChain::SearchOrder() const {
    std::vector<ResourceFile*> order;
    // When the current number is not in the list, IndexOf gives the size and the order comes out
    // empty.
    for (size_t i = IndexOf(current_); i < chain_.size(); ++i)
        order.push_back(chain_[i].get());
    return order;
}

ResourceFile& ResourceChain::Open(std::unique_ptr<ResourceFile> file) {
    // The number is read before the pointer is moved away on the next statement.
    current_ = file->refNum;
    chain_.insert(chain_.begin(), std::move(file));
    return *chain_.front();
}

std::unique_ptr<ResourceFile> ResourceChain::Close(ResFileRefNum refNum) {
    const size_t i = IndexOf(refNum);
    if (i == chain_.size())
        return nullptr;
    auto file = std::move(chain_[i]);
    chain_.erase(chain_.begin() + long(i));
    // After the erase, index i holds the file that was just below. Closing B in A, B, system
    // leaves the system file at index 1, which becomes current.
    if (current_ == refNum)
        current_ = i < chain_.size() ? chain_[i]->refNum : kSystemResFile;
    if (application_ == refNum)
        application_ = kResFileNotOpened;
    return file;
}

OSErr ResourceChain::Move(ResFileRefNum refNum, RsrcChainLocation where) {
    if (where != kRsrcChainBelowSystemMap && where != kRsrcChainBelowApplicationMap &&
        where != kRsrcChainAboveApplicationMap && where != kRsrcChainAboveAllMaps)
        return paramErr;
    if (refNum == kSystemResFile)
        return paramErr;
    const size_t from = IndexOf(refNum);
    if (from == chain_.size())
        return resFNotFound;
    // The file is taken out first, so every position below is an index into the shortened list.
    // Moving A below the application P in A, P, B, system leaves P, B, system; P is at 0, A goes
    // in at 1, and the result is P, A, B, system.
    auto file = std::move(chain_[from]);
    chain_.erase(chain_.begin() + long(from));

    // Without an application map (or when the file is that map) the application positions
    // fall just above the system file.
    const bool hasApplication = application_ != refNum && IndexOf(application_) < chain_.size();
    const size_t system = IndexOf(kSystemResFile);
    size_t at = 0;
    switch (where) {
    case kRsrcChainBelowSystemMap:
        at = system + 1;
        break;
    case kRsrcChainBelowApplicationMap:
        at = hasApplication ? IndexOf(application_) + 1 : system;
        break;
    case kRsrcChainAboveApplicationMap:
        at = hasApplication ? IndexOf(application_) : system;
        break;
    default:
        at = 0;
        break;
    }
    chain_.insert(chain_.begin() + long(at), std::move(file));
    return noErr;
}

std::pair<ResourceFile*, Resource*> ResourceChain::Owner(Handle h) const {
    // Resources not in memory have a null handle, so a null argument would otherwise match the
    // first of them.
    if (!h)
        return {nullptr, nullptr};
    for (const auto& f : chain_) {
        for (const auto& r : f->resources) {
            if (r->handle == h)
                return {f.get(), r.get()};
        }
    }
    return {nullptr, nullptr};
}

OSErr ResourceChain::Load(Resource& resource) const {
    if (resource.handle && resource.loaded)
        return noErr;
    const Size size = Size(resource.stored.size());
    if (!resource.handle) {
        resource.handle = NewHandle(size);
        if (!resource.handle)
            return memFullErr;
    } else {
        // The existing handle is resized instead of replaced, because a caller may already hold it
        // and Owner recognises the resource by it.
        SetHandleSize(resource.handle, size);
        if (MemError() != noErr)
            return MemError();
    }
    // The handle is dereferenced only now, since resizing can move its block.
    if (size > 0)
        std::memcpy(*resource.handle, resource.stored.data(), size_t(size));
    resource.loaded = true;
    return noErr;
}

OSErr ResourceChain::Write(ResourceFile& file) const {
    // Tested before the permission, so an unchanged read-only file succeeds instead of answering
    // wrPermErr.
    if (!file.HasChanges())
        return noErr;
    if (!file.CanChange())
        return wrPermErr;

    ResourceMap map;
    map.attributes = uint16_t(file.attributes & ~mapChanged);
    std::vector<std::vector<uint8_t>> written;
    for (const auto& r : file.resources) {
        ResourceEntry entry;
        entry.type = r->type;
        entry.id = r->id;
        entry.attributes = uint8_t(r->attributes & ~resChanged);
        entry.name = r->name;
        entry.data = DataToWrite(*r);
        // Copied before the entry is moved into the map; written[i] stays parallel to resources[i]
        // for the update at the end.
        written.push_back(entry.data);
        map.entries.push_back(std::move(entry));
    }
    std::vector<uint8_t> fork;
    if (OSErr err = WriteResourceFork(map, fork))
        return err;

    // The fork is replaced whole, so that a failure on the way keeps every older resource.
    if (OSErr err = fv::files::ReplaceForkWhole(file.refNum, fork.data(), fork.size()))
        return err;

    // Stored data and change flags are updated only once the fork is replaced. After an earlier
    // error the changes are still marked, and a later Write tries them again.
    for (size_t i = 0; i < file.resources.size(); ++i) {
        Resource& r = *file.resources[i];
        r.stored = std::move(written[i]);
        r.attributes = uint8_t(r.attributes & ~resChanged);
    }
    file.attributes = uint16_t(file.attributes & ~mapChanged);
    return noErr;
}

} // namespace fv::resources
