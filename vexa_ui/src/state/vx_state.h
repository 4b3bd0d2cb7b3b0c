#pragma once

#include <QDebug>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <exception>
#include <memory>
#include <optional>
#include <typeinfo>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

enum class VXStateStatus { empty, loading, data, error };

// "VXStateStatus.loading".
QString toString(VXStateStatus status);

// A type's name as people read it: demangled, without the "vexa::" qualifiers.
QString vxTypeName(const std::type_info& type);
// The dynamic type name of a failure ("StateError"); "Object" when nothing was thrown.
QString vxErrorTypeName(const std::exception_ptr& error);

// What every state shows without knowing its data type: the observer and the views use it.
class VXStateBase {
 public:
  virtual ~VXStateBase() = default;

  int version() const { return version_; }
  bool isLoading() const { return isLoading_; }
  const std::exception_ptr& error() const { return error_; }
  bool hasError() const { return static_cast<bool>(error_); }
  virtual bool hasData() const = 0;

  // Loading outranks an error, an error outranks the data.
  VXStateStatus status() const;

  // "State: 3:VXStateStatus.data|false| ,data: ...,"
  QString toString() const;

 protected:
  VXStateBase(int version, bool isLoading, std::exception_ptr error)
      : version_(version), isLoading_(isLoading), error_(std::move(error)) {}
  VXStateBase(const VXStateBase&) = default;
  VXStateBase& operator=(const VXStateBase&) = default;

  virtual QString dataText() const = 0;

  int version_;
  bool isLoading_;
  std::exception_ptr error_;
};

// The four fields of a state, for building one with designated initialisers:
//   FeatureState<Data>({.data = value})
template <typename Data>
struct VXStateFields {
  int version = 0;
  bool isLoading = false;
  std::optional<Data> data = std::nullopt;
  std::exception_ptr error = nullptr;
};

// An immutable state of a container. Derived is the concrete state type (it inherits the
// constructors); Data is the container's content, a record with value equality.
//
// The data is shared between the copies of a state, so copying a state is cheap. Errors are
// compared by identity (the same thrown object), everything else by value; collections compare
// element by element through their own operator==, which is what the deep rule asks of them.
//
// g++ 12: never co_yield a braced initialiser (co_yield state.copy({.data = d}) destroys its
// temporaries twice). Build the state into a local and co_yield the local.
template <typename Derived, typename Data>
class VXState : public VXStateBase {
 public:
  using DataType = Data;

  // The named arguments of copy; an absent (or null) argument keeps its field.
  struct CopyArgs {
    std::optional<Data> data = std::nullopt;
    std::exception_ptr error = nullptr;
    std::optional<bool> isLoading = std::nullopt;
  };

  explicit VXState(VXStateFields<Data> fields = {})
      : VXStateBase(fields.version, fields.isLoading, std::move(fields.error)),
        data_(fields.data ? std::make_shared<const Data>(std::move(*fields.data)) : nullptr) {}

  bool hasData() const override { return data_ != nullptr; }
  // Fails with a StateError when the state has no data.
  const Data& data() const {
    if (!data_) throw StateError(QStringLiteral("The state holds no data."));
    return *data_;
  }
  const std::shared_ptr<const Data>& sharedData() const { return data_; }

  // A new state with the version raised by one; given arguments replace their fields. A copy can
  // clear neither the data nor the error.
  Derived copy(CopyArgs args = {}) const {
    Derived next(static_cast<const Derived&>(*this));
    next.version_ = version_ + 1;
    if (args.data) next.data_ = std::make_shared<const Data>(std::move(*args.data));
    if (args.error) next.error_ = std::move(args.error);
    if (args.isLoading) next.isLoading_ = *args.isLoading;
    return next;
  }

  // A new state with the version raised by one, no error, the loading flag kept.
  Derived copyWithoutError(std::optional<Data> data = std::nullopt) const {
    Derived next(static_cast<const Derived&>(*this));
    next.version_ = version_ + 1;
    next.error_ = nullptr;
    if (data) next.data_ = std::make_shared<const Data>(std::move(*data));
    return next;
  }

  // A copy that takes the given data object itself (shared, not copied); null keeps the data.
  Derived copyWithSharedData(std::shared_ptr<const Data> data) const {
    Derived next(static_cast<const Derived&>(*this));
    next.version_ = version_ + 1;
    if (data) next.data_ = std::move(data);
    return next;
  }

  bool operator==(const VXState& other) const {
    if (typeid(*this) != typeid(other)) return false;
    if (version_ != other.version_ || isLoading_ != other.isLoading_ || error_ != other.error_)
      return false;
    if (data_ == other.data_) return true;
    if (!data_ || !other.data_) return false;
    return *data_ == *other.data_;
  }

  friend size_t qHash(const VXState& state, size_t seed = 0)
    requires requires(const Data& d) { qHash(d, seed); }
  {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, state.version_);
    seed = combine(seed, state.isLoading_);
    seed = combine(seed, state.data_ ? qHash(*state.data_, 0) : 0);
    seed = combine(seed, state.error_ ? 1 : 0);
    return combine(seed, typeid(state).hash_code());
  }

 protected:
  QString dataText() const override {
    if (!data_) return {};
    if constexpr (QTypeTraits::has_ostream_operator_v<QDebug, Data>) {
      QString text;
      QDebug(&text).noquote().nospace() << *data_;
      return text;
    } else {
      return QStringLiteral("Instance of ") + vxTypeName(typeid(Data));
    }
  }

 private:
  std::shared_ptr<const Data> data_;
};

}  // namespace vexa
