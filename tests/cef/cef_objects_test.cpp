// The plain CEF objects: reference counting and the context-menu model.
#include <gtest/gtest.h>

#include "include/cef_menu_model.h"

namespace {

class Probe : public virtual CefBase {
public:
    explicit Probe(bool* deleted) : deleted_(deleted) {}
    // Sets the caller's flag on destruction, so the flag must outlive the Probe, as the test's
    // local does.
    ~Probe() override { *deleted_ = true; }

private:
    bool* deleted_;
    IMPLEMENT_REFCOUNTING(Probe);
};

TEST(RefCounting, LastReferenceDeletesTheObject) {
    bool deleted = false;
    {
        CefRefPtr<Probe> first = new Probe(&deleted);
        EXPECT_TRUE(first->HasOneRef());
        {
            CefRefPtr<Probe> second = first;
            EXPECT_FALSE(first->HasOneRef());
            // A move hands over the reference instead of adding one, so second ends up null while
            // first still shares the object with moved.
            CefRefPtr<Probe> moved = std::move(second);
            EXPECT_FALSE(second);
        }
        // moved has left its scope, so first holds the only reference again.
        EXPECT_TRUE(first->HasOneRef());
        first = first;  // self-assignment keeps the object
        EXPECT_FALSE(deleted);
    }
    // first leaving its scope released the last reference, which ran ~Probe.
    EXPECT_TRUE(deleted);
}

TEST(MenuModel, DefaultItemsCanAllBeRemoved) {
    CefRefPtr<CefMenuModel> model = CefMenuModel::CreateDefault();
    ASSERT_GT(model->GetCount(), 0);
    EXPECT_EQ(model->GetCommandIdAt(0), MENU_ID_BACK);
    while (model->GetCount() != 0) ASSERT_TRUE(model->RemoveAt(0));
    // Once the model is empty, index 0 is out of range, so removal fails.
    EXPECT_FALSE(model->RemoveAt(0));
}

TEST(MenuModel, IndexesOutOfRangeAreRefused) {
    CefRefPtr<CefMenuModel> model = CefMenuModel::CreateDefault();
    const int count = model->GetCount();
    // Below zero, exactly one past the end, and well past it: each must give false, -1 and an
    // empty label, and leave the count unchanged.
    for (int index : {-1, count, count + 5}) {
        EXPECT_FALSE(model->RemoveAt(index)) << index;
        EXPECT_EQ(model->GetCommandIdAt(index), -1) << index;
        EXPECT_TRUE(model->GetLabelAt(index).empty()) << index;
    }
    EXPECT_EQ(model->GetCount(), count);
}

}  // namespace
