/*
 * Keeps the ownership tree: a component joins its owner's list when constructed and leaves it when
 * destroyed, and an owner deletes what is still listed.
 */
#include "forms/Classes.h"

#include <algorithm>

#include "forms/Layout.h"

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Free owned components last-created first, as their creation may depend
  // on earlier ones (a control on its parent).
  while (!components_.empty()) {
    TComponent* child = components_.back();
    // Unlinked on both sides before the delete, so the child's destructor does not search this
    // list again.
    components_.pop_back();
    child->owner_ = nullptr;
    delete child;
  }
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::RemoveComponent(TComponent* component) {
  components_.erase(std::remove(components_.begin(), components_.end(), component),
                    components_.end());
}

TComponent* TComponent::FindComponent(const String& name) const {
  // Looks at directly owned components only; the first of equal names wins.
  for (TComponent* c : components_)
    if (c->name_ == name) return c;
  return nullptr;
}

bool TComponent::SetLayoutProperty(const String& name, const LayoutValue& value) {
  if (name == "Name") {
    name_ = value.AsIdentifier();
    return true;
  }
  return false;
}
