// The table of named symbols an expression is evaluated in.
#include "symboltable.h"

#include <algorithm>
#include <stdexcept>

namespace tallyon {

namespace {

// std::string_view compares through char_traits<char>, which orders bytes as
// unsigned values: the ordinal, case-sensitive order the table is kept in.
bool nameLess(const auto &entry, std::string_view name)
{
    return std::string_view(entry.name) < name;
}

} // namespace

std::vector<TSymbolTable::Entry>::iterator TSymbolTable::lowerBound(std::string_view name)
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), name, nameLess<Entry>);
}

std::vector<TSymbolTable::Entry>::const_iterator TSymbolTable::lowerBound(std::string_view name) const
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), name, nameLess<Entry>);
}

TSymbol *TSymbolTable::Find(std::string_view name) const
{
    auto it = lowerBound(name);
    if (it != m_entries.end() && it->name == name)
        return it->symbol.get();
    return nullptr;
}

std::shared_ptr<TSymbol> TSymbolTable::Share(std::string_view name) const
{
    auto it = lowerBound(name);
    if (it != m_entries.end() && it->name == name)
        return it->symbol;
    return nullptr;
}

void TSymbolTable::Define(std::string_view name, std::unique_ptr<TSymbol> symbol)
{
    DefineShared(name, std::shared_ptr<TSymbol>(std::move(symbol)));
}

void TSymbolTable::DefineShared(std::string_view name, std::shared_ptr<TSymbol> symbol)
{
    // The previous symbol is released after the table is consistent again, so
    // that a destructor never sees a half-updated table.
    std::shared_ptr<TSymbol> previous = Exchange(name, std::move(symbol));
}

std::shared_ptr<TSymbol> TSymbolTable::Exchange(std::string_view name, std::shared_ptr<TSymbol> symbol)
{
    auto it = lowerBound(name);
    if (it != m_entries.end() && it->name == name) {
        it->symbol.swap(symbol);
        return symbol;
    }
    m_entries.insert(it, Entry{std::string(name), std::move(symbol)});
    return nullptr;
}

void TSymbolTable::Remove(std::string_view name)
{
    auto it = lowerBound(name);
    if (it == m_entries.end() || it->name != name)
        throw std::runtime_error("找不到名称");
    std::shared_ptr<TSymbol> previous = std::move(it->symbol);
    m_entries.erase(it);
}

TemporaryBinding::TemporaryBinding(TSymbolTable &table, std::string name, long double value)
    : m_table(table), m_name(std::move(name))
{
    m_hidden = m_table.Exchange(m_name, std::make_shared<TSymbolValue>(value));
}

TemporaryBinding::~TemporaryBinding()
{
    // Putting a symbol back under a name that is present reuses its slot and
    // cannot fail; the name is absent only if something removed it, and then
    // inserting could only fail for want of memory, which a destructor must
    // not pass on.
    try {
        if (m_hidden)
            m_table.DefineShared(m_name, std::move(m_hidden));
        else if (m_table.Find(m_name))
            m_table.Remove(m_name);
    } catch (...) {
    }
}

void TemporaryBinding::SetValue(long double value)
{
    TSymbol *symbol = m_table.Find(m_name);
    if (symbol && symbol->Kind() == TSymbolKind::Value)
        static_cast<TSymbolValue *>(symbol)->SetValue(value);
    else
        m_table.DefineShared(m_name, std::make_shared<TSymbolValue>(value));
}

} // namespace tallyon
