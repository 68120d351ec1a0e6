// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlite.h"


#include <QCollator>
#include <QLocale>

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kesmar {

// The text is kept twice: as UTF-8 in the standard exception, for what(), and as a QString for
// display without conversion.
ErreurBD::ErreurBD(int code, const QString &message)
    : std::runtime_error(message.toStdString()), code_(code), message_(message) {}

Refus::Refus(const QString &phrase) : std::runtime_error(phrase.toStdString()), phrase_(phrase) {}

// Tells a full sentence from a fragment by its final period. The phrases thrown by echec() in
// sauvegarde.cpp end without one, for example.
bool Refus::complete() const noexcept { return phrase_.endsWith(u'.'); }

// ---------------------------------------------------------------- Valeur

std::int64_t Valeur::versEntier() const {
    // Reals are truncated toward zero: 3.9 gives 3 and -3.9 gives -3. Text must be a whole number
    // once trimmed, so the text « 3.9 » gives 0, as do Null and blobs.
    switch (sorte_) {
    case Sorte::Entier: return entier_;
    case Sorte::Reel: return static_cast<std::int64_t>(reel_);
    case Sorte::Texte: return texte_.trimmed().toLongLong();
    case Sorte::Utf8:
    case Sorte::Court: return versTexte().trimmed().toLongLong();
    default: return 0;
    }
}

// Text is read in the C locale whatever the user's language: « 12.5 » gives 12.5, but « 12,5 » is
// not a number and gives 0.
double Valeur::versDouble() const {
    switch (sorte_) {
    case Sorte::Reel: return reel_;
    case Sorte::Entier: return static_cast<double>(entier_);
    case Sorte::Texte: return texte_.trimmed().toDouble();
    case Sorte::Utf8:
    case Sorte::Court: return versTexte().trimmed().toDouble();
    default: return 0.0;
    }
}

QString Valeur::versTexte() const {
    switch (sorte_) {
    case Sorte::Texte: return texte_;
    case Sorte::Entier: return QString::number(entier_);
    // Seventeen significant digits are enough to read back exactly the same double, at the price
    // of long forms: 0.1 becomes 0.10000000000000001.
    case Sorte::Reel: return QString::number(reel_, 'g', 17);
    case Sorte::Court: return QString::fromUtf8(court_, longueur_);
    case Sorte::Utf8:
    case Sorte::Blob: return QString::fromUtf8(octets_);
    default: return QString();
    }
}

// Appends straight to the caller's buffer. Bytes already held as valid UTF-8 skip the round trip
// through UTF-16; the other kinds go through versTexte().
void Valeur::ajouterUtf8(QByteArray &dest) const {
    QByteArrayView octets;
    if (sorte_ == Sorte::Court) octets = QByteArrayView(court_, longueur_);
    else if (sorte_ == Sorte::Utf8 || sorte_ == Sorte::Blob) octets = QByteArrayView(octets_);
    else {
        dest += versTexte().toUtf8();
        return;
    }
    // Invalid sequences go through QString, which puts replacement characters in their place, so
    // what is added here is valid UTF-8.
    if (octets.isValidUtf8()) dest += octets;
    else dest += QString::fromUtf8(octets).toUtf8();
}

// ---------------------------------------------------------------- fonctions SQL

ChampBrut ChampDeValeur(sqlite3_value *v) {
    // For text and blobs the result is a view on memory that belongs to SQLite, not a copy. It
    // must be used before the value changes or is freed, for a column before the next step.
    ChampBrut c;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        c.sorte = ChampBrut::Sorte::Entier;
        c.entier = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        c.sorte = ChampBrut::Sorte::Reel;
        c.reel = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT: {
        c.sorte = ChampBrut::Sorte::Texte;
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        // The text is asked for before its size, because that call may convert the value and so
        // change the byte count. A null pointer leaves the view empty.
        if (p) c.octets = std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
        break;
    }
    case SQLITE_BLOB: {
        c.sorte = ChampBrut::Sorte::Blob;
        const auto *p = static_cast<const char *>(sqlite3_value_blob(v));
        if (p) c.octets = std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
        break;
    }
    default: break;
    }
    return c;
}

namespace {

// Year(texte AAAA-MM-JJ) : l'entier des quatre premiers caractères ; Null sinon.
void fonctionYear(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    // The size is in bytes, which suits the test: the digits expected are one byte each, and any
    // part of a longer character fails the range check below.
    if (n < 4) {
        sqlite3_result_null(ctx);
        return;
    }
    int annee = 0;
    for (int i = 0; i < 4; ++i) {
        if (t[i] < '0' || t[i] > '9') {
            sqlite3_result_null(ctx);
            return;
        }
        // « 2024-03-15 » builds up 2, 20, 202, then 2024. What follows the fourth character is not
        // examined.
        annee = annee * 10 + (t[i] - '0');
    }
    sqlite3_result_int(ctx, annee);
}

// The result is in whole code points, not UTF-16 units, so that « _ » in a LIKE pattern stands for
// one character even beyond U+FFFF.
std::u32string plier(const unsigned char *t, int n) {
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(t), n).toCaseFolded();
    std::u32string r;
    r.reserve(static_cast<std::size_t>(s.size()));
    for (char32_t c : s.toUcs4()) r.push_back(c);
    return r;
}

// Le même pliage, sans allocation par appel : un texte UTF-8 valide est décodé dans un tampon
// réutilisé, l'ASCII plié sur place et chaque autre caractère par QString (son pliage ne
// dépend pas des voisins), retenu une fois vu. Ce que seul QString sait lire (UTF-8 invalide,
// BOM, non-caractères) lui est laissé : le résultat est toujours celui de plier().
class Plieur {
public:
    // The reference points to the shared buffer and holds until the next call on the same object.
    // When the fast path gives up, whatever it had already written is replaced entirely.
    const std::u32string &plier(const unsigned char *t, int n) {
        if (!plierVite(t, n)) tampon_ = kesmar::plier(t, n);
        return tampon_;
    }

private:
    // Returns false as soon as it meets something it does not decode itself, possibly leaving the
    // buffer half filled; plier() above then starts again by the slow path.
    bool plierVite(const unsigned char *t, int n) {
        tampon_.clear();
        if (!t) return n == 0;
        if (n >= 3 && t[0] == 0xEF && t[1] == 0xBB && t[2] == 0xBF) return false;
        for (int i = 0; i < n;) {
            const unsigned char c = t[i];
            if (c < 0x80) {
                tampon_.push_back(c >= 'A' && c <= 'Z' ? char32_t(c + ('a' - 'A')) : char32_t(c));
                ++i;
                continue;
            }
            int longueur;
            char32_t cp;
            // The first byte gives the length and the high bits. « É » is C3 89: C3 leaves 3, then
            // (3 << 6) | 9 gives U+00C9, which folds to « é ». C0, C1 and bytes above F4 cannot
            // start a valid sequence.
            if (c >= 0xC2 && c <= 0xDF) longueur = 2, cp = c & 0x1F;
            else if (c >= 0xE0 && c <= 0xEF) longueur = 3, cp = c & 0x0F;
            else if (c >= 0xF0 && c <= 0xF4) longueur = 4, cp = c & 0x07;
            else return false;
            // A sequence cut off by the end of the text must be caught before the loop reads its
            // following bytes.
            if (i + longueur > n) return false;
            for (int k = 1; k < longueur; ++k) {
                if ((t[i + k] & 0xC0) != 0x80) return false;
                cp = (cp << 6) | (t[i + k] & 0x3F);
            }
            // Formes trop longues, substituts, au-delà de U+10FFFF, non-caractères.
            if ((longueur == 3 && cp < 0x800) || (longueur == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE)
                return false;
            // An append and not a single character, since one character may fold into several.
            tampon_ += plie(cp);
            i += longueur;
        }
        return true;
    }
    const std::u32string &plie(char32_t c) {
        // Each distinct character goes through QString once, then comes from the table, which
        // grows with the characters met and is not emptied. References to the elements of an
        // unordered_map survive later insertions.
        const auto it = connus_.find(c);
        if (it != connus_.end()) return it->second;
        std::u32string r;
        for (char32_t x : QString::fromUcs4(&c, 1).toCaseFolded().toUcs4()) r.push_back(x);
        return connus_.emplace(c, std::move(r)).first->second;
    }
    std::u32string tampon_;
    std::unordered_map<char32_t, std::u32string> connus_;
};

void detruirePlieur(void *p) { delete static_cast<Plieur *>(p); }

// Correspondance LIKE (« % », « _ », caractère d'échappement facultatif), texte déjà plié.
bool correspond(const std::u32string &motif, const std::u32string &texte, char32_t echap) {
    // Walks both strings, remembering only the last « % » met. For « %ab » against « aab », the
    // first « a » matches, « b » fails on the second, so « % » takes one character and the
    // comparison resumes from there and succeeds.
    const std::size_t nm = motif.size(), nt = texte.size();
    std::size_t m = 0, t = 0;
    std::size_t etoileM = std::u32string::npos, etoileT = 0;
    while (t < nt) {
        if (m < nm) {
            const char32_t c = motif[m];
            // An escaped character counts as itself, even « % » or « _ ». If it differs from the
            // text, neither wildcard branch is tried and control falls to the return to the last «
            // % ».
            if (echap != 0 && c == echap && m + 1 < nm) {
                if (motif[m + 1] == texte[t]) {
                    m += 2;
                    ++t;
                    continue;
                }
            } else if (c == U'%') {
                // « % » first stands for nothing at all; its position and that of the text are
                // kept so that it can be widened later.
                etoileM = m++;
                etoileT = t;
                continue;
            } else if (c == U'_' || c == texte[t]) {
                ++m;
                ++t;
                continue;
            }
        }
        // On a mismatch, the last « % » takes one more character and the pattern resumes just
        // after it. Without any « % » behind, there is nothing left to try.
        if (etoileM != std::u32string::npos) {
            m = etoileM + 1;
            t = ++etoileT;
            continue;
        }
        return false;
    }
    while (m < nm && motif[m] == U'%') ++m;
    // The text is used up, so the pattern must be as well; trailing « % » signs were skipped above
    // because they can match nothing.
    return m == nm;
}

// like(motif, texte [, échappement]) : comme le LIKE de SQLite, mais la casse est
// ignorée pour toutes les lettres (É = é), pas seulement l'ASCII.
void fonctionLike(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    // SQLite turns « x LIKE y » into like(y, x): the pattern is the first argument and the text
    // the second. A Null on either side gives Null, as in SQL comparisons.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    char32_t echap = 0;
    if (argc == 3) {
        if (sqlite3_value_type(argv[2]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        // The escape is folded like the pattern: with ESCAPE 'E', the pattern's own « E » has
        // become « e », and an unfolded escape would no longer be recognised.
        const auto e = plier(sqlite3_value_text(argv[2]), sqlite3_value_bytes(argv[2]));
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        echap = e[0];
    }
    // Le motif ne change pas d'une ligne à l'autre : plié une fois, gardé par SQLite avec l'instruction.
    const auto *motif = static_cast<const std::u32string *>(sqlite3_get_auxdata(ctx, 0));
    // SQLite may destroy the data given to sqlite3_set_auxdata at once, even before this call
    // ends. This local copy serves the current row; the stored one is looked up again on the next.
    std::u32string motifLocal;
    if (!motif) {
        motifLocal = plier(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]));
        sqlite3_set_auxdata(ctx, 0, new std::u32string(motifLocal),
                            [](void *p) { delete static_cast<std::u32string *>(p); });
        motif = &motifLocal;
    }
    auto *plieur = static_cast<Plieur *>(sqlite3_user_data(ctx));
    // Read before its size is taken, as the conversion to UTF-8 may change the byte count. A
    // number is converted to text here, so LIKE works on it too.
    const unsigned char *t = sqlite3_value_text(argv[1]);
    const std::u32string &texte = plieur->plier(t, sqlite3_value_bytes(argv[1]));
    sqlite3_result_int(ctx, correspond(*motif, texte, echap) ? 1 : 0);
}

// Collation « fr » : ordre alphabétique français, sans égard à la casse.
int collationFr(void *arg, int n1, const void *s1, int n2, const void *s2) {
    auto *collateur = static_cast<QCollator *>(arg);
    const QString a = QString::fromUtf8(static_cast<const char *>(s1), n1);
    const QString b = QString::fromUtf8(static_cast<const char *>(s2), n2);
    int r = collateur->compare(a, b);
    // The collator finds « Été » and « été » equal; comparing the code units then decides, and «
    // Été » comes first. Under this collation, only identical texts are therefore equal.
    if (r == 0) r = a.compare(b);  // ordre total, stable d'une exécution à l'autre
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void detruireCollateur(void *arg) { delete static_cast<QCollator *>(arg); }

}  // namespace

// ---------------------------------------------------------------- cache des instructions

// Instructions préparées, remises à zéro, prêtes à resservir ; les plus récentes à la fin.
struct CacheInstructions {
    // Once 32 texts are in reserve, the return of another one finalizes the oldest, at the front.
    static constexpr std::size_t kTaille = 32;
    struct Preparee {
        QByteArray sql;
        sqlite3_stmt *stmt;
    };
    // The cache owns the instructions in this list, and at most one per SQL text. An instruction
    // in use is not in it: it belongs to its Instruction until it comes back.
    std::vector<Preparee> prets;

    // The entry is taken out, not shared. Two Instruction objects alive with the same text thus
    // have separate cursors: the second finds nothing and prepares its own.
    sqlite3_stmt *prendre(const QByteArray &sql) {
        for (auto it = prets.rbegin(); it != prets.rend(); ++it) {
            if (it->sql == sql) {
                sqlite3_stmt *s = it->stmt;
                // The base() of a reverse iterator points one element further on, so the iterator
                // must be advanced first for erase to remove the element just found.
                prets.erase(std::next(it).base());
                return s;
            }
        }
        return nullptr;
    }
    void rendre(QByteArray sql, sqlite3_stmt *s) noexcept {
        // Remise à zéro : une instruction rendue ne garde ni verrou de lecture ni paramètre.
        sqlite3_reset(s);
        // Parameters survive a reset in SQLite. Clearing them keeps the next user from running
        // with old values and frees the texts that were copied.
        sqlite3_clear_bindings(s);
        for (const Preparee &p : prets) {
            if (p.sql == sql) {  // déjà une en réserve pour ce texte
                sqlite3_finalize(s);
                return;
            }
        }
        if (prets.size() == kTaille) {
            sqlite3_finalize(prets.front().stmt);
            prets.erase(prets.begin());
        }
        prets.push_back({std::move(sql), s});
    }
    void vider() noexcept {
        for (const Preparee &p : prets) sqlite3_finalize(p.stmt);
        prets.clear();
    }
};

// ---------------------------------------------------------------- Base

Base::Base(const QString &chemin, bool creer) : chemin_(chemin) {
    // Sans le compte de la mémoire de SQLite (le programme ne le lit jamais) : chaque allocation
    // prenait un verrou pour lui, et la lecture du schéma (ses déclencheurs) en fait des milliers
    // (0,8 → 0,65 ms à l'ouverture d'un registre). Avant toute autre utilisation de SQLite ;
    // plus tard, SQLite refuse sans rien changer.
    static const int sansCompte = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)sansCompte;
    // Une connexion ne sert qu'à un fil : sans verrou interne, chaque lecture de colonne coûte moins.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (creer) flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(chemin.toUtf8().constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        // The handle has to be closed even after a failed opening, and the destructor will not do
        // it, since the constructor throws.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw ErreurBD(rc, msg);
    }
    // Attente de SQLite lui-même sur un fichier verrouillé, pas un nouvel essai de notre part.
    sqlite3_busy_timeout(db_, 2000);
    // Codes détaillés : un fichier supprimé pendant l'exécution ne passe pas pour un fichier en lecture seule.
    sqlite3_extended_result_codes(db_, 1);
    // Instructions hold a weak reference to this cache, which lets them notice on destruction that
    // the connection has gone.
    cache_ = std::make_shared<CacheInstructions>();
}

Base::~Base() {
    // The reserve is finalized first, then the cache is released. An Instruction that outlives the
    // connection may only be destroyed; sqlite3_close_v2 delays the real closing until the last
    // one is finalized.
    if (cache_) cache_->vider();
    cache_.reset();  // les instructions encore vivantes se finaliseront elles-mêmes
    if (db_) sqlite3_close_v2(db_);
}

void Base::verifier(int rc) const {
    // ROW and DONE are successes too, being the normal results of a step. The message belongs to
    // the connection and must be read before another call replaces it.
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw ErreurBD(rc, QString::fromUtf8(sqlite3_errmsg(db_)));
}

// Unlike Instruction, this accepts several instructions separated by « ; », as the table
// definitions in schema.cpp need. It ignores any rows and bypasses the cache.
void Base::executer(const QString &sql) {
    char *err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The message is allocated by SQLite: it is copied into a QString, then freed before the
        // throw.
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw ErreurBD(rc, msg);
    }
}

std::int64_t Base::dernierId() const { return sqlite3_last_insert_rowid(db_); }
int Base::lignesModifiees() const { return sqlite3_changes(db_); }
bool Base::enLectureSeule() const { return sqlite3_db_readonly(db_, "main") == 1; }

void Base::enregistrerFonctionsConnexion() {
    // The deterministic flag promises the same result for the same arguments, which lets SQLite
    // compute a call on constants once instead of for each row.
    const int utf8 = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // The constructor does not register these functions. Until this method has run on a
    // connection, Year and the « fr » collation are unknown to it, and LIKE ignores case for ASCII
    // only.
    verifier(sqlite3_create_function(db_, "Year", 1, utf8, nullptr, fonctionYear, nullptr, nullptr));
    // Chaque fonction a son plieur (tampon et caractères déjà pliés), détruit avec la connexion.
    verifier(sqlite3_create_function_v2(db_, "like", 2, utf8, new Plieur, fonctionLike, nullptr, nullptr,
                                        detruirePlieur));
    // The three-argument form serves LIKE … ESCAPE. If registration fails, SQLite itself calls the
    // destructor given, so nothing is deleted here.
    verifier(sqlite3_create_function_v2(db_, "like", 3, utf8, new Plieur, fonctionLike, nullptr, nullptr,
                                        detruirePlieur));
    auto *collateur = new QCollator(QLocale(QLocale::French, QLocale::France));
    collateur->setCaseSensitivity(Qt::CaseInsensitive);
    // Digits are compared as characters, so « 10 » sorts before « 9 ».
    collateur->setNumericMode(false);
    const int rc = sqlite3_create_collation_v2(db_, "fr", SQLITE_UTF8, collateur, collationFr, detruireCollateur);
    if (rc != SQLITE_OK) {
        // Contrary to the function calls above, sqlite3_create_collation_v2 does not call the
        // destructor when it fails, so the collator must be deleted here.
        delete collateur;
        verifier(rc);
    }
}

// ---------------------------------------------------------------- Instruction

Instruction::Instruction(Base &base, const QString &sql) : base_(&base), sql_(sql.toUtf8()), cache_(base.cache_) {
    if (base.cache_) {
        // A cached instruction comes back reset and without parameters, so it can be used like a
        // new one. The key is the exact text: one space of difference means another preparation.
        stmt_ = base.cache_->prendre(sql_);
        if (stmt_) return;
    }
    const QByteArray &texte = sql_;
    const char *reste = nullptr;
    const int rc = sqlite3_prepare_v2(base.db_, texte.constData(), static_cast<int>(texte.size()), &stmt_, &reste);
    if (rc != SQLITE_OK) throw ErreurBD(rc, QString::fromUtf8(sqlite3_errmsg(base.db_)));
    // Une seule instruction par préparation : le reste ne doit être que des blancs ou « ; ».
    for (const char *p = reste; p && *p; ++p) {
        if (*p != ' ' && *p != '\n' && *p != '\r' && *p != '\t' && *p != ';') {
            // The destructor does not run after a throw from the constructor, so the first
            // instruction, already prepared, has to be finalized by hand.
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            throw ErreurBD(SQLITE_MISUSE, QStringLiteral("une seule instruction SQL est permise"));
        }
    }
    // Text made only of blanks or comments prepares without error but yields no instruction; the
    // other methods would then work on a null pointer.
    if (!stmt_) throw ErreurBD(SQLITE_MISUSE, QStringLiteral("instruction SQL vide"));
}

Instruction::Instruction(Instruction &&autre) noexcept
    : base_(autre.base_), stmt_(autre.stmt_), sql_(std::move(autre.sql_)), cache_(std::move(autre.cache_)) {
    // Without this, both objects would hand back the same instruction, and the cache could lend it
    // twice.
    autre.stmt_ = nullptr;
}

Instruction::~Instruction() {
    if (!stmt_) return;
    // While the connection lives, the instruction goes back to its cache for the next use of the
    // same text. Afterwards lock() returns null and it is finalized directly.
    if (auto cache = cache_.lock()) cache->rendre(std::move(sql_), stmt_);
    else sqlite3_finalize(stmt_);
}

void Instruction::verifier(int rc) const { base_->verifier(rc); }

// Parameters are numbered from 1, whereas the columns read further down are numbered from 0.
void Instruction::bind(int index, std::int64_t v) { verifier(sqlite3_bind_int64(stmt_, index, v)); }
void Instruction::bind(int index, double v) { verifier(sqlite3_bind_double(stmt_, index, v)); }
void Instruction::bind(int index, const QString &v) {
    const QByteArray u = v.toUtf8();
    // « "" » et non Null : SQLITE_TRANSIENT copie même une chaîne vide.
    verifier(sqlite3_bind_text(stmt_, index, u.constData() ? u.constData() : "", static_cast<int>(u.size()),
                               SQLITE_TRANSIENT));
}
void Instruction::bindNull(int index) { verifier(sqlite3_bind_null(stmt_, index)); }
void Instruction::bind(int index, const Valeur &v) {
    if (v.estNull()) bindNull(index);
    else if (v.estEntier()) bind(index, v.versEntier());
    else if (v.estReel()) bind(index, v.versDouble());
    else bind(index, v.versTexte());
}

// True means a row is ready to be read, false that the instruction has run to its end. After
// false, reinitialiser() must come before binding new values.
bool Instruction::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Le message précis est sur la connexion ; on remet l'instruction à zéro pour la suite.
    const QString msg = QString::fromUtf8(sqlite3_errmsg(base_->db_));
    sqlite3_reset(stmt_);
    throw ErreurBD(rc, msg);
}

// Steps to the end and drops any rows, for instructions run only for their effect.
void Instruction::executer() {
    while (step()) {
    }
}

// Makes the instruction ready for another run with new values. The code returned by the reset
// repeats the error of the last step, already thrown by step(), and is therefore ignored.
void Instruction::reinitialiser() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Instruction::nbColonnes() const { return sqlite3_column_count(stmt_); }
QString Instruction::nomColonne(int index) const { return QString::fromUtf8(sqlite3_column_name(stmt_, index)); }

Valeur Instruction::colonne(int index) const {
    // Une seule entrée dans l'API par colonne, puis les accesseurs de la valeur, moins coûteux.
    // (Valeur « non protégée » : sans danger, chaque connexion ne sert qu'à un fil.)
    sqlite3_value *v = sqlite3_column_value(stmt_, index);
    // The kind is read before any accessor, since an accessor may convert the value and make its
    // type meaningless.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Valeur(static_cast<std::int64_t>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return Valeur(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return Valeur::TexteUtf8(p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)))
                                   : std::string_view());
    }
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_value_blob(v));
        return Valeur(QByteArray(p, sqlite3_value_bytes(v)));
    }
    default: return Valeur();
    }
}

// Cheaper than colonne() for text and blobs, because it gives a view on SQLite's memory. The view
// ends with the next step, reset or conversion of that column.
ChampBrut Instruction::champ(int index) const { return ChampDeValeur(sqlite3_column_value(stmt_, index)); }

QString Instruction::texte(int index) const {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, index));
    // Null gives a null QString, while an empty text gives an empty one that is not null, so the
    // two can still be told apart.
    if (!p) return QString();
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, index));
}
// Null reads as 0 here and in reel(); estNull() tells it from a true zero and should be asked
// first, before any conversion.
std::int64_t Instruction::entier(int index) const { return sqlite3_column_int64(stmt_, index); }
double Instruction::reel(int index) const { return sqlite3_column_double(stmt_, index); }
bool Instruction::estNull(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

// ---------------------------------------------------------------- TransactionBD

// BEGIN et COMMIT passent par des instructions gardées : elles ne sont pas analysées à chaque fois.
TransactionBD::TransactionBD(Base &base, bool immediate) : base_(base) {
    // IMMEDIATE takes the write lock at once, so a busy file is reported here rather than at the
    // first write, after reads already done. The temporary Instruction returns to the cache at the
    // end of the line.
    Instruction(base_, immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")).executer();
}

TransactionBD::~TransactionBD() {
    // A plain call whose result is ignored: a destructor must not throw, which step() could do.
    if (!fini_) sqlite3_exec(base_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TransactionBD::valider() {
    Instruction(base_, QStringLiteral("COMMIT")).executer();
    // Set after COMMIT has succeeded. If it throws, for instance on a busy file, the destructor
    // still rolls back.
    fini_ = true;
}

// ---------------------------------------------------------------- LectureBD, PointDeSauvegarde

LectureBD::LectureBD(Base &base) : base_(base) {
    // Autocommit off means that a transaction is already open: this object then reads inside it
    // and leaves its closing to whoever opened it.
    if (!sqlite3_get_autocommit(base.handle())) return;
    Instruction(base_, QStringLiteral("BEGIN")).executer();
    ouverte_ = true;
}

LectureBD::~LectureBD() {
    // Une lecture n'a rien à garder : COMMIT la referme, ROLLBACK si SQLite l'a déjà close.
    if (ouverte_ && sqlite3_exec(base_.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(base_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// Closes the reading early and lets an error show, where the destructor stays silent. The flag is
// lowered first, so the destructor does not close a second time.
void LectureBD::finir() {
    if (!ouverte_) return;
    ouverte_ = false;
    Instruction(base_, QStringLiteral("COMMIT")).executer();
}

PointDeSauvegarde::PointDeSauvegarde(Base &base)
    : base_(base), propre_(sqlite3_get_autocommit(base.handle()) != 0) {
    // On its own it opens a real transaction; inside another it sets a savepoint. SQLite resolves
    // a repeated name to the latest savepoint, so nested objects work as long as they end in
    // reverse order.
    Instruction(base_, propre_ ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT kesmar_ecriture"))
        .executer();
}

PointDeSauvegarde::~PointDeSauvegarde() {
    if (fini_) return;
    // ROLLBACK TO undoes the changes but leaves the savepoint in place; RELEASE then removes it.
    // The surrounding transaction stays open with its earlier writes.
    sqlite3_exec(base_.handle(), propre_ ? "ROLLBACK" : "ROLLBACK TO kesmar_ecriture; RELEASE kesmar_ecriture",
                 nullptr, nullptr, nullptr);
}

void PointDeSauvegarde::valider() {
    // In the nested case nothing is durable yet: the writes join the outer transaction and are
    // lost if that one rolls back.
    Instruction(base_, propre_ ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE kesmar_ecriture")).executer();
    fini_ = true;
}

// ---------------------------------------------------------------- réglages

ReglagesDurabilite LireReglagesDurabilite(Base &base) {
    ReglagesDurabilite r;
    Instruction j(base, QStringLiteral("PRAGMA journal_mode"));
    if (j.step()) r.journal = j.texte(0);
    Instruction s(base, QStringLiteral("PRAGMA synchronous"));
    if (s.step()) r.synchrone = static_cast<int>(s.entier(0));
    return r;
}

// ---------------------------------------------------------------- Resultat

Resultat::Resultat(Instruction &&instruction) : instr_(std::move(instruction)) {
    // Names come from the prepared instruction, before any row is read, so they are known even for
    // an empty result.
    for (int i = 0; i < instr_.nbColonnes(); ++i) noms_ << instr_.nomColonne(i);
}

// Reads rows on demand and keeps them all: asking for row 2 at the start takes three steps, asking
// for it again takes none. Returns whether that row exists.
bool Resultat::lireJusqua(std::size_t ligne) {
    while (!fini_ && lignes_.size() <= ligne) {
        if (!instr_.step()) {
            // Remembered because another step after the end would run the query again from its
            // first row.
            fini_ = true;
            break;
        }
        std::vector<Valeur> l;
        l.reserve(noms_.size());
        for (int i = 0; i < noms_.size(); ++i) l.push_back(instr_.colonne(i));
        lignes_.push_back(std::move(l));
    }
    return ligne < lignes_.size();
}

int Resultat::RecordCount() {
    while (!fini_) lireJusqua(lignes_.size());
    // Counting forces the whole result to be read and kept in memory. The current row does not
    // move.
    return static_cast<int>(lignes_.size());
}

void Resultat::MoveFirst() { courante_ = 0; }
void Resultat::MoveNext() { ++courante_; }
// May read one more row to answer. MoveNext() checks nothing, so this call is what detects the
// end; MoveFirst() goes back over rows already kept, without running the query again.
bool Resultat::EOF_() { return !lireJusqua(courante_); }

const Valeur &Resultat::Fields(int position) {
    // Reads the current row if it has not been read yet, so Fields() works without a prior call to
    // EOF_(). An empty result, or a position past the end, throws.
    if (!lireJusqua(courante_)) throw ErreurBD(SQLITE_RANGE, QStringLiteral("aucune ligne courante"));
    if (position < 0 || position >= noms_.size())
        throw ErreurBD(SQLITE_RANGE, QStringLiteral("colonne %1 inexistante").arg(position));
    return lignes_[courante_][static_cast<std::size_t>(position)];
}

const Valeur &Resultat::Fields(const QString &nomColonne) {
    // Case is ignored in the names, and if two columns share a name the first one wins.
    for (int i = 0; i < noms_.size(); ++i)
        if (noms_[i].compare(nomColonne, Qt::CaseInsensitive) == 0) return Fields(i);
    throw ErreurBD(SQLITE_RANGE, QStringLiteral("colonne « %1 » inexistante").arg(nomColonne));
}

}  // namespace kesmar
