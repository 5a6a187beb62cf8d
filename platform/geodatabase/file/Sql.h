// SQLite behind owner types. A failure is thrown, with the reason as the thread's error text.
#pragma once

#include "platform/Values.h"

#include <map>

struct sqlite3;
struct sqlite3_stmt;

// A table or column name as SQL.
String QuoteName(TextView name);

class Statement
{
public:
    Statement(sqlite3* connection, TextView sql);

    // Parameters count from 0. Dates are kept as milliseconds since 1970.
    void Bind(int index, const VARIANT& value);
    // False after the last row, when the statement is ready to run again.
    bool Step();
    void Reset() noexcept;

    bool IsNull(int column) const noexcept;
    long Long(int column) const noexcept;
    double Double(int column) const noexcept;
    // These two stay in place until the next step.
    TextView Text(int column) const noexcept;
    ByteView Blob(int column) const noexcept;

private:
    struct Finalizer
    {
        void operator()(sqlite3_stmt* statement) const noexcept;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

class Database
{
public:
    Database(TextView path, bool create);

    template <class... Values>
    Statement Query(TextView sql, const Values&... values)
    {
        Statement statement(connection_.get(), sql);
        [[maybe_unused]] int index = 0;
        (statement.Bind(index++, Variant(values)), ...);
        return statement;
    }

    // For statements without an answer, which are prepared once. Returns the number of rows changed.
    long RunWith(const String& sql, std::span<const Variant> values);

    template <class... Values>
    long Run(const String& sql, const Values&... values)
    {
        const std::array<Variant, sizeof...(values)> list{Variant(values)...};
        return RunWith(sql, list);
    }

    long long LastInsertedId() const noexcept;

    // Transactions nest. A commit that fails rolls back.
    void Begin();
    void Commit();
    void RollBack() noexcept;
    bool InTransaction() const noexcept { return depth_ > 0; }
    // Tells the outermost transactions apart: each has a number of its own.
    unsigned long long TransactionNumber() const noexcept { return transactions_; }
    // Work that the transaction holds unfinished, such as boxes still to be indexed: the outermost commit refuses to
    // end a transaction while any is open.
    void OpenWork() noexcept { ++openWork_; }
    void CloseWork() noexcept { --openWork_; }

    // SQLite reads a damaged page as it finds it, and may see a record that lost its columns as one of nulls.
    void RequireIntact();

    // Keeps other processes out until the matching Unlock.
    void Lock();
    void Unlock() noexcept;

    // Lets go of the prepared statements and the cached pages.
    void ReleaseCaches() noexcept;

private:
    struct Closer
    {
        void operator()(sqlite3* connection) const noexcept;
    };
    void TryRun(const char* sql) noexcept;

    std::unique_ptr<sqlite3, Closer> connection_;
    std::map<std::wstring, Statement> prepared_;
    int depth_ = 0;
    int locks_ = 0;
    int openWork_ = 0;
    unsigned long long transactions_ = 0;
};

// Rolls back unless it is committed.
class Transaction
{
public:
    explicit Transaction(Database& database) : database_(&database) { database.Begin(); }
    Transaction(const Transaction&) = delete;

    ~Transaction()
    {
        if (database_)
            database_->RollBack();
    }

    void Commit() { std::exchange(database_, nullptr)->Commit(); }

private:
    Database* database_;
};
