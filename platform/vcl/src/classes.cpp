/*
 * Keeps the ownership tree of components, two simple lists and a file stream that reports failure
 * by exception. An owner deletes its components when it goes, and news of an insertion or removal
 * travels from the owner down through everything it owns. Components in different trees can ask to
 * hear of each other's end through free notifications, which are held on both sides. The stream
 * loops over the file routines until a request is met or no more comes.
 */
#include "platform.h"
#include "vcl/classes.h"

#include <algorithm>

namespace vcl {

// ---- TComponent ----

TComponent::TComponent(TComponent* owner) : owner_(nullptr)
{
    // The owner is told while only the TComponent part of the new object exists, so a handler of
    // opInsert must not count on its derived class.
    if (owner)
        owner->Insert(this);
}

TComponent::~TComponent()
{
    // Set first, so that Remove no longer sends notifications from an object that is being taken
    // apart.
    state_ |= csDestroying;
    // Tell those that asked; they drop their references to this one.
    const auto notifies = freeNotifies_;
    // The loop runs over a copy, because RemoveFreeNotification cuts the link on both sides and so
    // edits this object's own list.
    for (TComponent* c : notifies) {
        c->RemoveFreeNotification(this);
        c->Notification(this, opRemove);
    }
    // Owned components go, the last first.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        // Taken off the list before the delete: with its owner cleared, the child's destructor
        // does not call back into this one.
        Remove(c);
        delete c;
    }
    if (owner_)
        owner_->Remove(this);
}

void TComponent::Insert(TComponent* component)
{
    components_.push_back(component);
    component->owner_ = this;
    if (Designing())
        component->SetDesigning(true);
    Notification(component, opInsert);
}

void TComponent::Remove(TComponent* component)
{
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it == components_.end())
        return;
    components_.erase(it);
    component->owner_ = nullptr;
    if (!(state_ & csDestroying))
        Notification(component, opRemove);
}

int TComponent::ComponentIndex() const
{
    if (!owner_)
        return -1;
    const auto& list = owner_->components_;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TComponent::SetComponentIndex(int index)
{
    if (!owner_)
        return;
    auto& list = owner_->components_;
    const int count = int(list.size());
    // Out-of-range positions are clamped: in a list of four, 9 becomes 3 and -1 becomes 0.
    if (index < 0)
        index = 0;
    if (index >= count)
        index = count - 1;
    const int current = ComponentIndex();
    if (current == index || current < 0)
        return;
    // The index is the final place, counted after the removal: moving A to 2 in A B C D gives B C
    // A D.
    list.erase(list.begin() + current);
    list.insert(list.begin() + index, this);
}

void TComponent::SetDesigning(bool value)
{
    if (value)
        state_ |= csDesigning;
    else
        state_ &= ~unsigned(csDesigning);
    for (TComponent* c : components_)
        c->SetDesigning(value);
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this)
        return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
        // Stored before the call to the other side. That call comes back here, finds the entry and
        // stops; in the other order the two would call each other without end.
        freeNotifies_.push_back(component);
        component->FreeNotification(this); // both sides learn of the other's going
    }
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
    if (it != freeNotifies_.end()) {
        // Erased before the call across, which ends the mutual calls in the same way.
        freeNotifies_.erase(it);
        component->RemoveFreeNotification(this);
    }
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    // What the owner hears, every component it owns hears too.
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    // A copy, so a handler may add or remove components during the walk. It must not delete one
    // still waiting its turn.
    const auto list = components_;
    for (TComponent* c : list)
        if (c != component)
            c->Notification(component, operation);
}

// ---- Lists ----

int TList::Add(void* item)
{
    items_.push_back(item);
    return int(items_.size()) - 1;
}

void TList::Delete(int index)
{
    // The index is not checked; it must be from 0 to the count less one.
    items_.erase(items_.begin() + index);
}

int TStringList::Add(const std::string& s)
{
    strings_.push_back(s);
    return int(strings_.size()) - 1;
}

void TStringList::Delete(int index)
{
    strings_.erase(strings_.begin() + index);
}

int TStringList::IndexOf(const std::string& s) const
{
    auto it = std::find(strings_.begin(), strings_.end(), s);
    return it == strings_.end() ? -1 : int(it - strings_.begin());
}

std::string TStringList::Text() const
{
    std::string out;
    // The last string gets a line end too: "a" and "b" give "a\nb\n", and an empty list gives an
    // empty text.
    for (const auto& s : strings_)
        out += s + "\n";
    return out;
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : fileName_(fileName)
{
    // A high byte of 0xFF selects creation; the low bits of the mode are then not used.
    if ((mode & 0xFF00) == fmCreate) {
        handle_ = FileCreate(fileName);
        if (handle_ < 0)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + platform::LastErrorMessage());
    } else {
        handle_ = FileOpen(fileName, mode);
        if (handle_ < 0)
            throw EFOpenError("Cannot open file \"" + fileName + "\". " + platform::LastErrorMessage());
    }
}

TFileStream::~TFileStream()
{
    FileClose(handle_);
}

int TFileStream::Read(void* buffer, int count)
{
    // One call may deliver less than asked, so reading goes on until the count is met. A short
    // result means the end of the file or an error, which the caller can't tell apart here.
    int done = 0;
    while (done < count) {
        const int n = FileRead(handle_, static_cast<char*>(buffer) + done, count - done);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int TFileStream::Write(const void* buffer, int count)
{
    int done = 0;
    while (done < count) {
        const int n = FileWrite(handle_, static_cast<const char*>(buffer) + done, count - done);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

void TFileStream::ReadBuffer(void* buffer, int count)
{
    // On a short read the bytes that did arrive are in the buffer and the file position has moved
    // on.
    if (Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TFileStream::WriteBuffer(const void* buffer, int count)
{
    if (Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

int64_t TFileStream::Seek(int64_t offset, int origin)
{
    return FileSeek(handle_, offset, origin);
}

int64_t TFileStream::Size()
{
    // The end's position, the current one kept.
    const int64_t here = Seek(0, soFromCurrent);
    // If the current position can't be read, nothing is moved and the size is -1.
    const int64_t end = here < 0 ? -1 : Seek(0, soFromEnd);
    if (here >= 0)
        Seek(here, soFromBeginning);
    return end;
}

} // namespace vcl
