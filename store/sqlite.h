// Petite couche RAII au-dessus de l'API C de SQLite.
// Une seule classe d'exception porte le code et le message de SQLite ;
// les destructeurs ne lèvent jamais.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kesmar {

// Échec d'une instruction : code SQLite et message (en clair, tel que donné par SQLite).
class ErreurBD : public std::runtime_error {
public:
    ErreurBD(int code, const QString &message);
    int code() const noexcept { return code_; }
    const QString &message() const noexcept { return message_; }

private:
    int code_;
    QString message_;
};

// Valeur d'un champ : Null reste distinct de 0 et de "".
class Valeur {
public:
    Valeur() = default;                       // Null
    Valeur(std::int64_t v) : v_(v) {}
    Valeur(double v) : v_(v) {}
    Valeur(QString v) : v_(std::move(v)) {}
    Valeur(QByteArray v) : v_(std::move(v)) {}

    bool estNull() const noexcept { return std::holds_alternative<std::monostate>(v_); }
    bool estEntier() const noexcept { return std::holds_alternative<std::int64_t>(v_); }
    bool estReel() const noexcept { return std::holds_alternative<double>(v_); }
    bool estTexte() const noexcept { return std::holds_alternative<QString>(v_); }

    std::int64_t versEntier() const;  // Null → 0 ; texte converti comme SQLite le ferait
    double versDouble() const;        // Null → 0
    QString versTexte() const;        // Null → "" ; nombres en texte brut (point décimal)

private:
    std::variant<std::monostate, std::int64_t, double, QString, QByteArray> v_;
};

class Instruction;

// Connexion : possède le sqlite3*. Non copiable.
class Base {
public:
    // Ouvre un fichier existant en lecture-écriture ; ne crée jamais le fichier.
    // creer = true seulement pour l'outil qui fabrique les fichiers.
    explicit Base(const QString &chemin, bool creer = false);
    ~Base();
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;

    sqlite3 *handle() const noexcept { return db_; }
    const QString &chemin() const noexcept { return chemin_; }

    // Exécute un texte SQL sans paramètre ni ligne (DDL, PRAGMA…). Plusieurs instructions permises.
    void executer(const QString &sql);
    std::int64_t dernierId() const;
    int lignesModifiees() const;
    bool enLectureSeule() const;

    // Enregistre Year(), le LIKE insensible à la casse (accents compris)
    // et la collation « fr » (ordre des noms à la française).
    void enregistrerFonctions();

private:
    friend class Instruction;
    void verifier(int rc) const;
    sqlite3 *db_ = nullptr;
    QString chemin_;
};

// Instruction préparée. bind : index à partir de 1 ; colonnes : index à partir de 0.
class Instruction {
public:
    Instruction(Base &base, const QString &sql);
    ~Instruction();
    Instruction(const Instruction &) = delete;
    Instruction &operator=(const Instruction &) = delete;
    Instruction(Instruction &&autre) noexcept;

    void bind(int index, std::int64_t v);
    void bind(int index, int v) { bind(index, static_cast<std::int64_t>(v)); }
    void bind(int index, double v);
    void bind(int index, const QString &v);  // un QString nul est lié comme "" (jamais Null)
    void bindNull(int index);
    void bind(int index, const Valeur &v);

    // Avance d'une ligne ; false quand il n'y en a plus.
    bool step();
    // Exécute jusqu'au bout une instruction qui ne rend pas de ligne.
    void executer();
    void reinitialiser();

    int nbColonnes() const;
    QString nomColonne(int index) const;
    Valeur colonne(int index) const;
    QString texte(int index) const;
    std::int64_t entier(int index) const;
    double reel(int index) const;
    bool estNull(int index) const;

private:
    void verifier(int rc) const;
    Base *base_;
    sqlite3_stmt *stmt_ = nullptr;
};

// Transaction SQLite : annulée à la destruction si elle n'a pas été validée.
class TransactionBD {
public:
    explicit TransactionBD(Base &base, bool immediate = true);
    ~TransactionBD();
    TransactionBD(const TransactionBD &) = delete;
    TransactionBD &operator=(const TransactionBD &) = delete;
    void valider();

private:
    Base &base_;
    bool fini_ = false;
};

// Jeu de résultats à la manière d'un Recordset statique : les lignes sont lues
// au fur et à mesure qu'on en a besoin ; RecordCount est exact quand on le demande.
class Resultat {
public:
    explicit Resultat(Instruction &&instruction);
    Resultat(Resultat &&) noexcept = default;

    int RecordCount();            // lit les lignes restantes au besoin
    void MoveFirst();
    void MoveNext();
    bool EOF_();                  // « EOF » est une macro de <cstdio>
    const Valeur &Fields(int position);
    const Valeur &Fields(const QString &nomColonne);  // sans égard à la casse
    int nbColonnes() const { return static_cast<int>(noms_.size()); }

private:
    bool lireJusqua(std::size_t ligne);
    Instruction instr_;
    QStringList noms_;
    std::vector<std::vector<Valeur>> lignes_;
    std::size_t courante_ = 0;
    bool fini_ = false;
};

}  // namespace kesmar
