#pragma once
// Properties in the style the program's code is written in:
//   Timer1->Enabled = true;   int n = MediaPlayer1->Tracks;
// A property forwards reads and writes to member functions of its owner, so
// every assignment goes through the owner's setter with its side effects.
// Properties live inside their owner and are neither copied nor moved.

template <class Owner, class T, T (Owner::*Get)() const,
          void (Owner::*Set)(const T&)>
class Property {
 public:
  explicit Property(Owner* owner) : owner_(owner) {}
  Property(const Property&) = delete;
  Property& operator=(const Property& other) { return *this = T(other); }

  operator T() const { return (owner_->*Get)(); }
  T operator()() const { return (owner_->*Get)(); }
  Property& operator=(const T& value) {
    (owner_->*Set)(value);
    return *this;
  }

 private:
  Owner* owner_;
};

template <class Owner, class T, T (Owner::*Get)() const>
class ReadOnlyProperty {
 public:
  explicit ReadOnlyProperty(Owner* owner) : owner_(owner) {}
  ReadOnlyProperty(const ReadOnlyProperty&) = delete;
  ReadOnlyProperty& operator=(const ReadOnlyProperty&) = delete;

  operator T() const { return (owner_->*Get)(); }
  T operator()() const { return (owner_->*Get)(); }

 private:
  Owner* owner_;
};

// Read-only indexed property: MediaPlayer1->TrackLength[3].
template <class Owner, class T, class Index, T (Owner::*Get)(Index) const>
class IndexedProperty {
 public:
  explicit IndexedProperty(Owner* owner) : owner_(owner) {}
  IndexedProperty(const IndexedProperty&) = delete;
  IndexedProperty& operator=(const IndexedProperty&) = delete;

  T operator[](Index index) const { return (owner_->*Get)(index); }

 private:
  Owner* owner_;
};
