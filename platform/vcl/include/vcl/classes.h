// Objects, components, lists and file streams.
#pragma once

#include "vcl/sysutils.h"

#include <functional>
#include <string>
#include <vector>

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TComponentStateFlag : unsigned { csLoading = 1, csDestroying = 8, csDesigning = 16 };
enum TOperation { opInsert, opRemove };

// A component belongs to its owner, which frees it when it goes.  Before a
// component goes, its owner (and, through it, every other component of the
// owner) and every component that asked with FreeNotification are told
// through Notification(component, opRemove).
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return int(components_.size()); }
    TComponent* Components(int index) const { return components_.at(size_t(index)); }
    int ComponentIndex() const;
    // Moves the component to another place among its owner's components.
    void SetComponentIndex(int index);

    unsigned ComponentState() const { return state_; }
    bool Designing() const { return (state_ & csDesigning) != 0; }
    // Puts this component and everything it owns into (or out of) the
    // designing state; components created later for this owner inherit it.
    void SetDesigning(bool value);

    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    std::string Name;

protected:
    virtual void Notification(TComponent* component, TOperation operation);

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);

    TComponent* owner_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    unsigned state_ = 0;
};

// A list of untyped pointers; it owns nothing.
class TList {
public:
    int Add(void* item);
    void Delete(int index);
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }
    void* Items(int index) const { return items_.at(size_t(index)); }
    void* operator[](int index) const { return Items(index); }

private:
    std::vector<void*> items_;
};

class TStringList : public TObject {
public:
    int Add(const std::string& s);
    void Delete(int index);
    void Clear() { strings_.clear(); }
    int Count() const { return int(strings_.size()); }
    const std::string& Strings(int index) const { return strings_.at(size_t(index)); }
    const std::string& operator[](int index) const { return Strings(index); }
    int IndexOf(const std::string& s) const;
    // The strings, each followed by a line break.
    std::string Text() const;

private:
    std::vector<std::string> strings_;
};

constexpr int soFromBeginning = 0;
constexpr int soFromCurrent = 1;
constexpr int soFromEnd = 2;

// A file opened with one of the fm... modes of sysutils.h.  Creation
// failures raise EFCreateError, open failures EFOpenError.
class TFileStream : public TObject {
public:
    TFileStream(const std::string& fileName, unsigned mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Bytes actually read or written (fewer at the end of the file).
    int Read(void* buffer, int count);
    int Write(const void* buffer, int count);
    // Exactly `count` bytes or EReadError / EWriteError.
    void ReadBuffer(void* buffer, int count);
    void WriteBuffer(const void* buffer, int count);
    int64_t Seek(int64_t offset, int origin);
    int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(int64_t p) { Seek(p, soFromBeginning); }
    int64_t Size();
    const std::string& FileName() const { return fileName_; }
    int Handle() const { return handle_; }

private:
    std::string fileName_;
    int handle_ = -1;
};

} // namespace vcl
