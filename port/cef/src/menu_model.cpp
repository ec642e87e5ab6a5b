/*
 * Provides CEF's default context menu model as an in-memory list of id and label pairs.
 * CreateDefault fills it with back, forward, a separator, print and view source, and the client
 * may then edit it through the index-based calls.
 */
#include <string>
#include <vector>

#include "include/cef_menu_model.h"

namespace {

class MenuModel : public CefMenuModel {
public:
    int GetCount() override { return static_cast<int>(items_.size()); }
    bool RemoveAt(int index) override {
        if (!InRange(index)) return false;
        items_.erase(items_.begin() + index);
        return true;
    }
    bool Clear() override {
        items_.clear();
        return true;
    }
    bool AddItem(int command_id, const CefString& label) override {
        items_.push_back({command_id, label});
        return true;
    }
    bool AddSeparator() override {
        // A separator is stored as command id -1 with an empty label, the same values that
        // out-of-range lookups return.
        items_.push_back({-1, CefString()});
        return true;
    }
    int GetCommandIdAt(int index) override { return InRange(index) ? items_[index].id : -1; }
    CefString GetLabelAt(int index) override {
        return InRange(index) ? items_[index].label : CefString();
    }

private:
    struct Item {
        int id;
        CefString label;
    };
    // Guards every index-based call; an index outside the list makes RemoveAt return false.
    bool InRange(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }

    std::vector<Item> items_;

    IMPLEMENT_REFCOUNTING(MenuModel);
};

}  // namespace

CefRefPtr<CefMenuModel> CefMenuModel::CreateDefault() {
    CefRefPtr<CefMenuModel> model = new MenuModel();
    model->AddItem(MENU_ID_BACK, "Back");
    model->AddItem(MENU_ID_FORWARD, "Forward");
    model->AddSeparator();
    model->AddItem(MENU_ID_PRINT, "Print...");
    model->AddItem(MENU_ID_VIEW_SOURCE, "View source");
    return model;
}
