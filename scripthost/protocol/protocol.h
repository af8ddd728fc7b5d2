#pragma once

// Every message between the host's end of a run (libScriptHost, on the
// user-interface thread) and the program's end (kitebench-program, a process
// of its own per run). The two talk over two socket pairs:
//
//   data     both ways, framed: a 32-bit little-endian length, then that many
//            bytes. Host to program: one message a frame (set-up, answer,
//            announcement). Program to host: one or more operations a frame,
//            all the operations of one pass of loop() or one repeater call
//            together.
//   control  host to program only, one byte a command (Stop, Fail, Cut), read
//            by a thread of its own in the program so that a busy program
//            hears it; its end of file (the host gone) ends the program.
//
// Values are plain: undefined, null, booleans, numbers, texts (UTF-16),
// lists, maps and object ids; never a script value or a pointer. The host
// trusts nothing the program sends: DecodeOps checks sizes, ids and members
// against what the set-up published, and any fault ends that run.
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <vector>

namespace Protocol {

// The program's process finds its ends under these numbers.
constexpr int KDataFd = 3;
constexpr int KControlFd = 4;

// The longest frame either side sends or takes. A longer one from the
// program ends its run.
constexpr uint32_t KMaxFrame = 16 * 1024 * 1024;
// How long a stopped run may take to end, its shutdown() included, before
// it is given up; and how long shutdown() may take after a program that
// ended by itself.
constexpr int KGiveUpMs = 2000;

// Lists and maps nest at most this deep.
constexpr int KMaxDepth = 32;

// Control commands, one byte each.
enum class TControl : char {
    Stop = 'S', // the learner's Stop: interrupt, then shutdown()
    Fail = 'F', // a call the program did not wait for failed: the host reported it; stop without a report
    Cut = 'C',  // shutdown() outlived the give-up time: cut it short where it waits
};

// An object of the run, by its id, as a value.
struct TObjectRef
{
    qint32 Id = -1;
    bool operator==(const TObjectRef &) const = default;
};

// ---- the set-up: what the program may use --------------------------------

// A member's type: a Qt type id, or an object of a class (any object when
// the class is empty).
struct TType
{
    qint32 MetaType = 0;
    bool Object = false;
    QString Class;
};

struct TPropertyInfo
{
    QString Name;
    qint32 Index = 0; // the property's index in its class
    TType Type;
    bool Writable = false;
    bool Notifies = false; // its value may be kept until the object announces a change
};

struct TMethodInfo
{
    QString Name;
    qint32 Index = 0; // the method's index in its class
    QList<TType> Params;
    TType Result; // MetaType 0 (or Void): returns nothing
    bool Returns() const { return Result.Object || (Result.MetaType != 0 && Result.MetaType != QMetaType::Void); }
};

struct TClassInfo
{
    QString Name;
    QStringList Bases; // the class's own name and every base's, most derived first
    QList<TPropertyInfo> Properties;
    QList<TMethodInfo> Methods; // every public method, in index order
};

struct TObjectInfo
{
    qint32 Id = -1;
    qint32 Class = -1; // index into the classes described so far
    QString Name;      // the script's name, or the class name
};

// Host to program, first: the run.
struct TSetUp
{
    QList<TClassInfo> Classes;
    QList<TObjectInfo> Objects;
    QList<QPair<QString, qint32>> Named; // script name and object id, in order of adding
    QList<qint32> FunctionHosts;         // objects whose methods become global functions
    QString Code;
    quint8 Keys = 0; // the game keys held down now, a bit each
    qint64 MemoryLimit = 0; // what the run may take above its start, in bytes
};

// Host to program: the answer to a read or a call whose result the program waits for.
struct TAnswer
{
    quint32 Seq = 0;
    QString Error;   // the call failed: this error is thrown at the program's line
    QVariant Value;  // a TObjectRef for an object
    bool Keep = false; // a read whose value the program keeps until told otherwise
    QList<qint32> Forget; // as in TAnnouncement: what changed up to this answer
    QList<TClassInfo> NewClasses; // appended to the classes described so far
    QList<TObjectInfo> NewObjects;
};

// Host to program: what changed of what the program keeps.
struct TAnnouncement
{
    quint64 Carried = 0;   // operations of the program carried out so far
    QList<qint32> Forget;  // objects whose kept values are stale
    quint8 Keys = 0;
};

enum class THostMessage : quint8 { SetUp = 1, Answer = 2, Announcement = 3 };

// ---- program to host: operations ------------------------------------------

enum class TOpKind : quint8 {
    Set = 1,      // Obj, Member (property index), Value
    Get = 2,      // Obj, Member, Seq: answered
    Call = 3,     // Obj, Member (method index), Line, Seq (0: not waited for), Args
    Print = 4,    // Text
    Report = 5,   // Line, Text (message), Text2 (the line's text)
    Pin = 6,      // Member (pin 0..19), Flag (HIGH)
    Shutdown = 7, // the program's main part is over: Count lines dropped at Stop, Flag: reset the pins
    ShutdownBegins = 8, // shutdown() runs: its time limit starts
    Ended = 9,    // the run is over; the process ends next
    Sync = 10,    // Seq: answered once everything before it is carried out
};

struct TOp
{
    TOpKind Kind = TOpKind::Print;
    qint32 Obj = -1;
    qint32 Member = -1;
    qint32 Line = -1;
    quint32 Seq = 0;
    quint32 Count = 0;
    bool Flag = false;
    QVariant Value;
    QVariantList Args;
    QString Text;
    QString Text2;
};

// What the host published to one run, as its decoder checks against it.
struct TSchema
{
    QList<TClassInfo> Classes;
    std::vector<qint32> ObjectClass; // by object id; -1: no such object
};

// ---- encoding ----------------------------------------------------------------

class TWriter
{
public:
    QByteArray Data;

    void U8(quint8 V) { Data.append(char(V)); }
    void U32(quint32 V);
    void I32(qint32 V) { U32(quint32(V)); }
    void U64(quint64 V);
    void F64(double V);
    void Text(const QString &V);
    // False for a value nested too deep or of a type with no plain form.
    bool Value(const QVariant &V, int ADepth = 0);
    void Type(const TType &T);
    void Class(const TClassInfo &C);
    void Object(const TObjectInfo &O);
};

class TReader
{
public:
    TReader(const char *AData, size_t ASize) : P(AData), End(AData + ASize) {}

    bool Ok() const { return FOk; }
    bool AtEnd() const { return P == End; }
    void Fail() { FOk = false; }
    quint8 U8();
    quint32 U32();
    qint32 I32() { return qint32(U32()); }
    quint64 U64();
    double F64();
    QString Text();
    QVariant Value(int ADepth = 0);
    TType Type();
    TClassInfo Class();
    TObjectInfo Object();
    // A count of items each at least AMinSize bytes long: refused when the
    // rest of the frame could not hold them.
    quint32 Count(size_t AMinSize);

private:
    bool Take(void *AOut, size_t ASize);
    const char *P;
    const char *End;
    bool FOk = true;
};

// Whether a value of AType is a number to the script.
bool IsNumberType(QMetaType AType);
// What a run may take above its start: 1 GiB, or the number of MiB in the
// host's environment variable KB_SCRIPT_MEMORY_LIMIT_MB.
qint64 MemoryLimit();

// One frame of host messages, framed (length first).
QByteArray Frame(const TWriter &AMessage);
void WriteSetUp(TWriter &W, const TSetUp &S);
void WriteAnswer(TWriter &W, const TAnswer &A);
void WriteAnnouncement(TWriter &W, const TAnnouncement &A);
bool ReadSetUp(TReader &R, TSetUp &S);
bool ReadAnswer(TReader &R, TAnswer &A);
bool ReadAnnouncement(TReader &R, TAnnouncement &A);

// One operation appended for the host; false when a value has no plain form.
bool WriteOp(TWriter &W, const TOp &AOp);

// The host's decoder: the operations of one frame's payload, each checked
// against ASchema (ids and members published, a written property writable,
// a call with its method's number of arguments, an object argument only
// where the member takes one, pins on the board). False with AError on the
// first fault; AOps then holds nothing of the frame.
bool DecodeOps(const char *AData, size_t ASize, const TSchema &ASchema, std::vector<TOp> &AOps, QString &AError);

} // namespace Protocol

Q_DECLARE_METATYPE(Protocol::TObjectRef)
