/*
 * Checks how components own, order and notify one another, using a probe that writes its own
 * destruction and the removals it hears of to a log. Probes in a test share that log through a
 * plain pointer, so it is declared before them and must outlive them. Children are made with new
 * and belong to their owner, which frees those still alive when it goes. The last test covers the
 * two list classes.
 */
#include "vcl/classes.h"
#include "vcl/forms.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vcl;

namespace {

// Records what it is told and how it goes.
struct Probe : TComponent {
    Probe(TComponent* owner, std::vector<std::string>* log, std::string name) : TComponent(owner), log_(log)
    {
        Name = std::move(name);
    }
    // This body runs before the base destructor, so an owner logs its own end before those of its
    // children: form, then b, then a.
    ~Probe() override { log_->push_back("free " + Name); }
    void Notification(TComponent* c, TOperation op) override
    {
        if (op == opRemove && c != this)
            log_->push_back(Name + " heard " + c->Name + " go");
        // Without this, watched would point at freed memory once the other component is gone.
        if (op == opRemove && c == watched)
            watched = nullptr;
        TComponent::Notification(c, op);
    }
    TComponent* watched = nullptr;
    std::vector<std::string>* log_;
};

} // namespace

TEST(Components, OwnerFreesWhatItOwnsLastFirst)
{
    std::vector<std::string> log;
    auto* owner = new Probe(nullptr, &log, "form");
    new Probe(owner, &log, "a");
    new Probe(owner, &log, "b");
    EXPECT_EQ(owner->ComponentCount(), 2);
    delete owner;
    EXPECT_EQ(log, (std::vector<std::string>{"free form", "free b", "free a"}));
}

TEST(Components, SiblingsHearWhenAnOwnedComponentGoes)
{
    std::vector<std::string> log;
    Probe owner(nullptr, &log, "form");
    auto* label = new Probe(&owner, &log, "label");
    auto* stamp = new Probe(&owner, &log, "stamp");
    stamp->watched = label;
    // Deleting a child directly also takes it off its owner's list, so the owner does not free it
    // a second time.
    delete label;
    EXPECT_EQ(stamp->watched, nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), "stamp heard label go"), log.end());
    EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST(Components, FreeNotificationReachesComponentsOfOtherOwners)
{
    std::vector<std::string> log;
    Probe a(nullptr, &log, "a");
    auto* b = new Probe(nullptr, &log, "b");
    a.watched = b;
    // Neither probe has an owner, so they are not siblings and a hears of b's end only because it
    // is registered here.
    b->FreeNotification(&a);
    delete b;
    EXPECT_EQ(a.watched, nullptr);
}

TEST(Components, ComponentIndexMovesWithinTheOwner)
{
    std::vector<std::string> log;
    Probe owner(nullptr, &log, "form");
    auto* a = new Probe(&owner, &log, "a");
    auto* b = new Probe(&owner, &log, "b");
    auto* c = new Probe(&owner, &log, "c");
    // Moving a from 0 to the last place shifts the others down: a, b, c becomes b, c, a.
    a->SetComponentIndex(owner.ComponentCount() - 1);
    EXPECT_EQ(owner.Components(0), b);
    EXPECT_EQ(owner.Components(1), c);
    EXPECT_EQ(owner.Components(2), a);
    EXPECT_EQ(a->ComponentIndex(), 2);
}

TEST(Components, DesigningStateIsInherited)
{
    std::vector<std::string> log;
    Probe owner(nullptr, &log, "form");
    // Set before the child is created, which picks the state up from its owner.
    owner.SetDesigning(true);
    auto* child = new Probe(&owner, &log, "child");
    EXPECT_TRUE(child->Designing());
    EXPECT_TRUE(child->ComponentState() & csDesigning);
}

TEST(Lists, StringListAndList)
{
    TStringList s;
    s.Add("a");
    s.Add("b");
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.IndexOf("b"), 1);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    TList l;
    int x = 0;
    l.Add(&x);
    EXPECT_EQ(l[0], &x);
}
