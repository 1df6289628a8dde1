// The table of named symbols an expression is evaluated in.
#pragma once

#include "symbol.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyon {

/// Symbols by name. Names are kept sorted by an ordinal, case-sensitive
/// comparison of their bytes ("pi" and "PI" are different names) and found
/// by binary search; a name occurs once. The table owns its symbols.
///
/// A symbol that is replaced or removed while the evaluator is running it
/// (a function body that redefines its own name) stays alive until that run
/// ends; for every other purpose it is gone at once.
class TSymbolTable
{
public:
    TSymbolTable() = default;
    TSymbolTable(const TSymbolTable &) = delete;
    TSymbolTable &operator=(const TSymbolTable &) = delete;

    /// The symbol of the name, or nullptr. The table keeps ownership.
    TSymbol *Find(std::string_view name) const;
    /// Stores the symbol under the name, freeing a symbol stored there before.
    void Define(std::string_view name, std::unique_ptr<TSymbol> symbol);
    /// Deletes the name and frees its symbol. Throws std::runtime_error
    /// "找不到名称" when the name is absent.
    void Remove(std::string_view name);

    int Count() const { return static_cast<int>(m_entries.size()); }
    /// The i-th name and symbol in sorted order, for callers that list them.
    const std::string &Name(int index) const { return m_entries.at(static_cast<std::size_t>(index)).name; }
    TSymbol *Symbol(int index) const { return m_entries.at(static_cast<std::size_t>(index)).symbol.get(); }

    /// For the evaluator: the symbol with a share in its ownership, so that it
    /// outlives a redefinition of its name while it runs.
    std::shared_ptr<TSymbol> Share(std::string_view name) const;
    /// For the evaluator: puts the symbol under the name and hands back the
    /// symbol that was there (nullptr if the name was new), unfreed.
    std::shared_ptr<TSymbol> Exchange(std::string_view name, std::shared_ptr<TSymbol> symbol);
    /// For the evaluator: Define with a shared symbol.
    void DefineShared(std::string_view name, std::shared_ptr<TSymbol> symbol);

private:
    struct Entry {
        std::string name;
        std::shared_ptr<TSymbol> symbol;
    };

    std::vector<Entry>::iterator lowerBound(std::string_view name);
    std::vector<Entry>::const_iterator lowerBound(std::string_view name) const;

    std::vector<Entry> m_entries;
};

/// Binds a name to a temporary value for the lifetime of the object, hiding a
/// symbol of the same name, and undoes the binding on destruction: the hidden
/// symbol is put back, or the name removed. Used for function parameters and
/// the variable of the numeric functions.
class TemporaryBinding
{
public:
    TemporaryBinding(TSymbolTable &table, std::string name, long double value);
    ~TemporaryBinding();
    TemporaryBinding(const TemporaryBinding &) = delete;
    TemporaryBinding &operator=(const TemporaryBinding &) = delete;

    /// Sets the bound value. If the evaluated text has redefined the name
    /// meanwhile, the name is bound to a new value symbol again.
    void SetValue(long double value);

private:
    TSymbolTable &m_table;
    std::string m_name;
    std::shared_ptr<TSymbol> m_hidden;
};

} // namespace tallyon
