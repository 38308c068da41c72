#pragma once
// The object model: components own the components created with them as
// owner, and free them when they are freed. Events are plain callables bound
// to the form's handlers when the layout is loaded.

#include <functional>
#include <memory>
#include <vector>

#include "sysutils/Property.h"
#include "sysutils/SysUtils.h"

class TObject {
 public:
  virtual ~TObject() = default;
  virtual String ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

struct LayoutValue;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  String ClassName() const override { return "TComponent"; }

  String GetName() const { return name_; }
  void SetName(const String& name) { name_ = name; }
  Property<TComponent, String, &TComponent::GetName, &TComponent::SetName> Name{this};

  TComponent* GetOwner() const { return owner_; }
  ReadOnlyProperty<TComponent, TComponent*, &TComponent::GetOwner> Owner{this};

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Component(int index) const { return components_.at(index); }
  TComponent* FindComponent(const String& name) const;

  // Sets one property read from a layout. Returns false when the class has
  // no property of that name; throws Exception when the value does not fit.
  virtual bool SetLayoutProperty(const String& name, const LayoutValue& value);
  // Called once every property of the layout has been set.
  virtual void Loaded() {}

 private:
  void RemoveComponent(TComponent* component);

  String name_;
  TComponent* owner_;
  std::vector<TComponent*> components_;
};
