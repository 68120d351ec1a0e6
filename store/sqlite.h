// SPDX-License-Identifier: GPL-3.0-or-later
// Petite couche RAII au-dessus de l'API C de SQLite.
// Une seule classe d'exception porte le code et le message de SQLite, une autre les refus du
// programme lui-même ;
// les destructeurs ne lèvent jamais.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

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

// Refus que le programme décide lui-même, sans faute de SQLite (nom pris, ligne rapprochée,
// date fausse, table d'un autre programme, fichier qui existe déjà…) : une phrase française,
// déjà lisible telle quelle. Rien n'a été écrit. Une phrase complète (majuscule, point) se lit
// seule ; un bout de phrase se lit après ce qui n'a pas été fait (« … : phrase. »).
class Refus : public std::runtime_error {
public:
    explicit Refus(const QString &phrase);
    const QString &phrase() const noexcept { return phrase_; }
    // Vrai si la phrase se lit seule (elle finit par un point).
    bool complete() const noexcept;

private:
    QString phrase_;
};

// Valeur d'un champ : Null reste distinct de 0 et de "".
// Un texte lu dans la base garde ses octets UTF-8 : il n'est converti qu'à la demande
// (versTexte), pour qu'une grande liste ne convertisse que ce qu'elle montre. Un texte
// court (date, type, nom de compte) tient dans la valeur même, sans allocation.
class Valeur {
public:
    Valeur() noexcept {}                       // Null
    Valeur(std::int64_t v) noexcept : entier_(v), sorte_(Sorte::Entier) {}
    Valeur(double v) noexcept : reel_(v), sorte_(Sorte::Reel) {}
    Valeur(QString v) noexcept : texte_(std::move(v)), sorte_(Sorte::Texte) {}
    Valeur(QByteArray v) noexcept : octets_(std::move(v)), sorte_(Sorte::Blob) {}
    // Un texte donné par ses octets UTF-8.
    static Valeur TexteUtf8(std::string_view octets) {
        Valeur v;
        if (octets.size() <= kCourt) {
            v.sorte_ = Sorte::Court;
            v.longueur_ = static_cast<unsigned char>(octets.size());
            if (!octets.empty()) std::memcpy(v.court_, octets.data(), octets.size());
        } else {
            v.sorte_ = Sorte::Utf8;
            new (&v.octets_) QByteArray(octets.data(), static_cast<qsizetype>(octets.size()));
        }
        return v;
    }

    Valeur(const Valeur &autre) noexcept { copier(autre); }
    Valeur(Valeur &&autre) noexcept { deplacer(autre); }
    Valeur &operator=(const Valeur &autre) noexcept {
        if (this != &autre) {
            detruire();
            copier(autre);
        }
        return *this;
    }
    Valeur &operator=(Valeur &&autre) noexcept {
        if (this != &autre) {
            detruire();
            deplacer(autre);
        }
        return *this;
    }
    ~Valeur() { detruire(); }

    bool estNull() const noexcept { return sorte_ == Sorte::Null; }
    bool estEntier() const noexcept { return sorte_ == Sorte::Entier; }
    bool estReel() const noexcept { return sorte_ == Sorte::Reel; }
    bool estTexte() const noexcept {
        return sorte_ == Sorte::Texte || sorte_ == Sorte::Utf8 || sorte_ == Sorte::Court;
    }

    std::int64_t versEntier() const;  // Null → 0 ; texte converti comme SQLite le ferait
    double versDouble() const;        // Null → 0
    QString versTexte() const;        // Null → "" ; nombres en texte brut (point décimal)
    // Ajoute à dest versTexte() en UTF-8, sans passer par un QString quand les octets lus de
    // SQLite sont déjà de l'UTF-8 valide.
    void ajouterUtf8(QByteArray &dest) const;

private:
    enum class Sorte : unsigned char { Null, Entier, Reel, Texte, Utf8, Court, Blob };
    static constexpr std::size_t kCourt = 24;

    void copier(const Valeur &a) noexcept {
        sorte_ = a.sorte_;
        switch (sorte_) {
        case Sorte::Null: break;
        case Sorte::Entier: entier_ = a.entier_; break;
        case Sorte::Reel: reel_ = a.reel_; break;
        case Sorte::Court:
            longueur_ = a.longueur_;
            std::memcpy(court_, a.court_, kCourt);
            break;
        case Sorte::Texte: new (&texte_) QString(a.texte_); break;
        case Sorte::Utf8:
        case Sorte::Blob: new (&octets_) QByteArray(a.octets_); break;
        }
    }
    void deplacer(Valeur &a) noexcept {
        sorte_ = a.sorte_;
        switch (sorte_) {
        case Sorte::Null: break;
        case Sorte::Entier: entier_ = a.entier_; break;
        case Sorte::Reel: reel_ = a.reel_; break;
        case Sorte::Court:
            longueur_ = a.longueur_;
            std::memcpy(court_, a.court_, kCourt);
            break;
        case Sorte::Texte: new (&texte_) QString(std::move(a.texte_)); break;
        case Sorte::Utf8:
        case Sorte::Blob: new (&octets_) QByteArray(std::move(a.octets_)); break;
        }
        a.detruire();
    }
    void detruire() noexcept {
        if (sorte_ == Sorte::Texte) texte_.~QString();
        else if (sorte_ == Sorte::Utf8 || sorte_ == Sorte::Blob) octets_.~QByteArray();
        sorte_ = Sorte::Null;
    }

    union {
        std::int64_t entier_;
        double reel_;
        QString texte_;
        QByteArray octets_;   // texte UTF-8 ou blob
        char court_[kCourt];  // texte UTF-8 court
    };
    Sorte sorte_ = Sorte::Null;
    unsigned char longueur_ = 0;  // longueur d'un texte court
};

class Instruction;
struct CacheInstructions;

// Un champ lu sans copie (Instruction::champ) : ses octets restent valables jusqu'au
// prochain step. Pour les lectures en flux qui ne gardent rien.
struct ChampBrut {
    enum class Sorte : unsigned char { Null, Entier, Reel, Texte, Blob };
    Sorte sorte = Sorte::Null;
    std::int64_t entier = 0;
    double reel = 0;
    std::string_view octets;
};

// Une valeur SQL vue sans copie (valable tant que la valeur vit).
ChampBrut ChampDeValeur(sqlite3_value *v);

// Connexion : possède le sqlite3*. Non copiable.
// Garde quelques instructions déjà préparées : une requête qui revient (le panneau des
// montants à chaque rafraîchissement) n'est pas préparée de nouveau.
// Un long travail fait dans une écriture : ce qui est refait (« index de recherche »,
// « catégories apprises »…), fait, sur tant ; appelé entre deux instructions, jamais pendant une.
using Avancement = std::function<void(const QString &quoi, std::int64_t fait, std::int64_t total)>;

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

    // Avancement d'un long travail fait dans une écriture (voir Avancement) : la fenêtre qui écrit
    // peut le montrer. Vide : rien à montrer.
    Avancement avancement;

    // Exécute un texte SQL sans paramètre ni ligne (DDL, PRAGMA…). Plusieurs instructions permises.
    void executer(const QString &sql);
    std::int64_t dernierId() const;
    int lignesModifiees() const;
    bool enLectureSeule() const;

    // Enregistre Year(), le LIKE insensible à la casse (accents compris)
    // et la collation « fr » (ordre des noms à la française). Les fonctions du registre
    // s'ajoutent par EnregistrerFonctions (fonctionsSql.h), qui appelle celle-ci.
    void enregistrerFonctionsConnexion();

private:
    friend class Instruction;
    void verifier(int rc) const;
    sqlite3 *db_ = nullptr;
    QString chemin_;
    std::shared_ptr<CacheInstructions> cache_;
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
    ChampBrut champ(int index) const;
    // Pour une liaison que cette classe n'offre pas (sqlite3_bind_pointer…).
    sqlite3_stmt *handle() const noexcept { return stmt_; }

private:
    void verifier(int rc) const;
    Base *base_;
    sqlite3_stmt *stmt_ = nullptr;
    QByteArray sql_;                           // texte de l'instruction, clé du cache
    std::weak_ptr<CacheInstructions> cache_;   // rendue au cache tant que la connexion vit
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

// Une lecture d'un seul tenant : toutes ses requêtes voient le même état du fichier et le verrou
// n'est pris qu'une fois. Ouvre une transaction de lecture sauf si une transaction est déjà
// ouverte (celle-ci sert alors) ; la referme à la fin (finir, ou la destruction).
class LectureBD {
public:
    explicit LectureBD(Base &base);
    ~LectureBD();
    LectureBD(const LectureBD &) = delete;
    LectureBD &operator=(const LectureBD &) = delete;
    void finir();

private:
    Base &base_;
    bool ouverte_ = false;
};

// Une écriture d'un seul tenant : sa propre transaction (BEGIN IMMEDIATE) quand aucune n'est
// ouverte, sinon un point de sauvegarde dans celle qui l'est. Annulée à la destruction si elle
// n'a pas été validée ; une écriture englobante n'en perd que ce point.
class PointDeSauvegarde {
public:
    explicit PointDeSauvegarde(Base &base);
    ~PointDeSauvegarde();
    PointDeSauvegarde(const PointDeSauvegarde &) = delete;
    PointDeSauvegarde &operator=(const PointDeSauvegarde &) = delete;
    void valider();

private:
    Base &base_;
    bool propre_ = false;  // sa propre transaction (sinon un point de sauvegarde)
    bool fini_ = false;
};

// Réglages qui gardent une transaction validée après une coupure de courant, lus sur une
// connexion ouverte (journal « delete » et synchronous FULL = 2, ceux de SQLite par défaut).
struct ReglagesDurabilite {
    QString journal;
    int synchrone = -1;
};
ReglagesDurabilite LireReglagesDurabilite(Base &base);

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
