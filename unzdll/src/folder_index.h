// The folders a batch has met below its base folder, for the output tree
// of every platform.
//
// A folder is known by its parent and its own name, never by its whole
// path: what is kept grows with the folders met, not with depth × folders
// (a chain 32,000 folders deep is 32,000 short names, not 32,000 paths of
// up to 64 KiB each).  Finding a folder again costs one look-up per
// component, and no system call while it is held open.
//
// Bounds: at most `mostOpen` folders are held open (their descriptors or
// handles), the least recently used let go first and opened again from
// their parent when needed; the one used last is never let go, so a walk
// down always holds its parent.  Once kMostFolders are known, the next
// walk forgets them all and meets them again on the disk, so the index
// holds at most kMostFolders plus one entry's components (a name is at
// most 64 KiB: 32,768 components), about 130 bytes each and their names.
#pragma once

#include "output_tree.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace unz {

// What a folder is to the index; each platform's OutputFolder is one, with
// its handle: Held() says whether it is open, Close() lets it go.
struct FolderNode {
    FolderNode* parent = nullptr; // null for the base folder
    std::string name;             // the component below the parent
    bool swept = false;           // cleared of stale temporary files, or made by this batch
    FolderNode* newer = nullptr;  // among the folders held open, by use
    FolderNode* older = nullptr;
    bool listed = false; // in that list (the base folder never is: it is held throughout)
};

// The path of `folder` below the base, '/' between components: for
// messages only, so walks never build it.
inline std::string PathBelowBase(const FolderNode& folder)
{
    std::vector<const FolderNode*> chain;
    for (const FolderNode* f = &folder; f->parent; f = f->parent)
        chain.push_back(f);
    std::string path;
    for (auto f = chain.rbegin(); f != chain.rend(); ++f)
        path += (path.empty() ? "" : "/") + (*f)->name;
    return path;
}

template <class Folder>
class FolderIndex {
public:
    static constexpr size_t kMostFolders = size_t(1) << 16;

    explicit FolderIndex(size_t mostOpen) : mostOpen_(mostOpen < 2 ? 2 : mostOpen) {}
    ~FolderIndex() { CloseAllBut(nullptr); }
    FolderIndex(const FolderIndex&) = delete;
    FolderIndex& operator=(const FolderIndex&) = delete;

    Folder* Find(const FolderNode& parent, std::string_view name) const
    {
        const auto it = folders_.find(Key{&parent, name});
        return it == folders_.end() ? nullptr : it->second.get();
    }

    // The folder for `components` below `base` (all but the last, or with
    // `wholePath` all of them), in `found`: down the folders known, in
    // memory; then those not held on the way are opened by `open(folder)`
    // from the nearest held parent down, and the rest made or opened, each
    // from its parent.  A file's folder met for the first time is cleared
    // of what a killed run left (`sweep(folder)`).  `open`'s result, when
    // it fails.
    template <class Open, class Sweep>
    Result Walk(Folder& base, const std::vector<std::string>& components, bool wholePath, Open open, Sweep sweep,
                Folder*& found)
    {
        ForgetWhenFull();
        const size_t depth = wholePath ? components.size() : components.size() - 1;
        Folder* at = &base;
        size_t i = 0;
        for (; i < depth; ++i) {
            Folder* known = Find(*at, components[i]);
            if (!known)
                break;
            at = known;
        }
        std::vector<Folder*> closed;
        for (Folder* f = at; !f->Held(); f = static_cast<Folder*>(f->parent))
            closed.push_back(f);
        if (closed.empty() && at != &base)
            Used(*at);
        auto opened = [&](Folder& f) {
            Result result = open(f);
            if (result.Ok())
                Used(f);
            return result;
        };
        for (auto f = closed.rbegin(); f != closed.rend(); ++f)
            if (Result result = opened(**f); !result.Ok())
                return result;
        for (; i < depth; ++i) {
            at = &Add(*at, components[i]);
            if (Result result = opened(*at); !result.Ok())
                return result;
        }
        if (!wholePath && !at->swept) {
            at->swept = true;
            sweep(*at);
        }
        found = at;
        return {};
    }

    // A folder not known yet, not open.
    Folder& Add(FolderNode& parent, std::string_view name)
    {
        auto folder = std::make_unique<Folder>();
        folder->parent = &parent;
        folder->name = std::string(name);
        Folder& added = *folder;
        folders_.emplace(Key{&parent, added.name}, std::move(folder));
        return added;
    }

    // `folder` was opened, or used while open: it becomes the most recent,
    // and past `mostOpen` the least recent one is closed.
    void Used(Folder& folder)
    {
        if (folder.listed)
            Unlist(folder);
        folder.older = newest_;
        folder.newer = nullptr;
        (newest_ ? newest_->newer : oldest_) = &folder;
        newest_ = &folder;
        folder.listed = true;
        if (++open_ > mostOpen_) {
            Folder& least = static_cast<Folder&>(*oldest_);
            Unlist(least);
            least.Close();
        }
    }

    // Closes every folder held open but `keep` (when given): descriptors
    // are short.
    void CloseAllBut(const Folder* keep)
    {
        for (FolderNode* f = oldest_; f;) {
            FolderNode* next = f->newer;
            if (f != keep) {
                Unlist(*f);
                static_cast<Folder*>(f)->Close();
            }
            f = next;
        }
    }

    size_t HeldCount() const { return open_; }

private:
    // At the start of a walk, never during one: the folders handed out
    // before are done with by then.
    void ForgetWhenFull()
    {
        if (folders_.size() < kMostFolders)
            return;
        CloseAllBut(nullptr);
        folders_.clear();
    }

    struct Key {
        const FolderNode* parent;
        std::string_view name; // the folder's own, once stored
        bool operator==(const Key& o) const { return parent == o.parent && name == o.name; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            return std::hash<std::string_view>()(k.name) ^ (std::hash<const void*>()(k.parent) * 31);
        }
    };

    void Unlist(FolderNode& folder)
    {
        (folder.newer ? folder.newer->older : newest_) = folder.older;
        (folder.older ? folder.older->newer : oldest_) = folder.newer;
        folder.newer = folder.older = nullptr;
        folder.listed = false;
        --open_;
    }

    std::unordered_map<Key, std::unique_ptr<Folder>, KeyHash> folders_;
    FolderNode* newest_ = nullptr;
    FolderNode* oldest_ = nullptr;
    size_t open_ = 0;
    const size_t mostOpen_;
};

} // namespace unz
