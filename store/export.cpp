// SPDX-License-Identifier: GPL-3.0-or-later
#include "export.h"

#include "lectures.h"
#include "montants.h"
#include "regles.h"
#include "sauvegarde.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

namespace kesmar {

namespace {

constexpr std::size_t kMorceau = 64 * 1024;
constexpr off_t kLancerEcriture = 4 * 1024 * 1024;

// Le nom d'un compte ou d'une catégorie : une sous-requête plutôt qu'une jointure (un id en
// double dans la table ne double pas la ligne, une transaction sans compte est exportée quand
// même).
QString sousRequeteNom(const char *table, const char *colonne) {
    return QStringLiteral("(SELECT nom FROM %1 WHERE %1.id = t.%2 LIMIT 1)").arg(QLatin1String(table), QLatin1String(colonne));
}

// Une sous-requête corrélée, refaite à chaque ligne, coûte la moitié de l'export d'un gros
// fichier ; pour un id entier, le nom est donc lu une fois par id (NomsParId) et la requête ne
// la fait que pour les autres ids. Seulement si « id » a l'affinité INTEGER (le schéma de
// kesmar) : la comparaison avec un entier lié donne alors exactement celle de la sous-requête.
bool idEntier(Base &base, const char *table) {
    Instruction info(base, QStringLiteral("PRAGMA table_info(\"%1\")").arg(QLatin1String(table)));
    bool entier = false;
    while (info.step())
        if (info.texte(1).compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
            entier = info.texte(2).contains(QLatin1String("INT"), Qt::CaseInsensitive);
    return entier;
}

QString colonneNom(const char *table, const char *colonne, bool parId) {
    if (!parId) return sousRequeteNom(table, colonne);
    return QStringLiteral("CASE WHEN typeof(t.%1) = 'integer' THEN NULL ELSE %2 END")
        .arg(QLatin1String(colonne), sousRequeteNom(table, colonne));
}

QString sqlExport(const FiltreExport &f, const std::optional<FiltreAnnee> &annee, bool compteParId, bool categorieParId) {
    QString sql = QStringLiteral("SELECT t.IndexTransaction, t.DateTransaction, %1, %2, "
                                 "t.TypeTransaction, t.MontantTransaction, t.DetailsTransaction, t.idCompte, t.idCategorie "
                                 "FROM Transactions AS t")
                      .arg(colonneNom("Compte", "idCompte", compteParId), colonneNom("Categorie", "idCategorie", categorieParId));
    QStringList conditions;
    if (annee) conditions << annee->sql;
    if (f.idCompte) conditions << QStringLiteral("t.idCompte = ?3");
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return sql + QStringLiteral(" ORDER BY t.DateTransaction, t.IndexTransaction");
}

// Les noms déjà lus, par id entier. Les lectures se font pendant celle de l'export, dans la même
// transaction de lecture : elles voient le même état du fichier. Bornée : un fichier aux ids
// tous différents ne fait pas grandir la mémoire.
class NomsParId {
public:
    NomsParId(Base &base, const char *table)
        : lecture_(base, QStringLiteral("SELECT nom FROM %1 WHERE %1.id = ?1 LIMIT 1").arg(QLatin1String(table))) {}

    ChampBrut nom(std::int64_t id) {
        auto it = noms_.find(id);
        if (it == noms_.end()) {
            if (noms_.size() >= kMax) noms_.clear();
            Nom n;
            lecture_.bind(1, id);
            if (lecture_.step()) {
                const ChampBrut c = lecture_.champ(0);
                n.champ = c;
                n.octets.assign(c.octets);
            }
            lecture_.reinitialiser();
            it = noms_.emplace(id, std::move(n)).first;
        }
        ChampBrut c = it->second.champ;
        c.octets = it->second.octets;  // la copie gardée, pas les octets de SQLite
        return c;
    }

private:
    static constexpr std::size_t kMax = 4096;
    struct Nom {
        ChampBrut champ;      // Null si l'id n'est pas dans la table
        std::string octets;
    };
    Instruction lecture_;
    std::unordered_map<std::int64_t, Nom> noms_;
};

// Octets à examiner dans un champ texte : 1 pour « ; », 2 pour « , », 4 pour un guillemet ou un
// saut de ligne, 8 pour un octet non ASCII, 16 pour une tabulation.
constexpr auto kSortes = [] {
    std::array<unsigned char, 256> t{};
    t[static_cast<unsigned char>(';')] = 1;
    t[static_cast<unsigned char>(',')] = 2;
    t[static_cast<unsigned char>('\t')] = 16;
    t[static_cast<unsigned char>('"')] = t[static_cast<unsigned char>('\n')] = t[static_cast<unsigned char>('\r')] = 4;
    for (int c = 0x80; c < 0x100; ++c) t[c] = 8;
    return t;
}();

void ajouterEntier(std::int64_t v, std::string &tampon) {
    char t[24];
    const auto r = std::to_chars(t, t + sizeof t, v);
    tampon.append(t, r.ptr);
}

// Le plus court qui relit le même double ; « fixe » : jamais d'exposant (un tableur le lirait mal).
void ajouterReel(double v, bool fixe, bool virgule, std::string &tampon) {
    char t[400];
    const auto r = fixe ? std::to_chars(t, t + sizeof t, v, std::chars_format::fixed) : std::to_chars(t, t + sizeof t, v);
    bool decimale = false;
    if (virgule)
        for (char *c = t; c < r.ptr; ++c)
            if (*c == '.') *c = ',', decimale = true;
    // Entre guillemets : la virgule décimale ne coupe pas le champ (voir ajouterChampTexte) ;
    // LibreOffice et Excel lisent encore un nombre dans un champ entre guillemets.
    if (decimale) tampon.push_back('"');
    tampon.append(t, r.ptr);
    if (decimale) tampon.push_back('"');
}

// « guillemets » : un nombre qui a une virgule décimale est écrit entre guillemets (voir ajouterReel).
void ajouterDixMilliemes(std::int64_t v, std::string &tampon, bool guillemets = false) {
    char t[32];
    char *fin = EcrireDixMilliemes(v, t, 0, ',');
    const bool decimale = guillemets && std::find(t, fin, ',') != fin;
    if (decimale) tampon.push_back('"');
    tampon.append(t, fin);
    if (decimale) tampon.push_back('"');
}

// Un champ texte, entre guillemets (doublés à l'intérieur) s'il contient le séparateur (au
// tableur : « ; », « , » ou tabulation), un guillemet ou un saut de ligne. « proteger » (tableur) : un texte qui commence comme une formule
// (= + - @, tabulation, retour chariot) est précédé d'une apostrophe, sans quoi le tableur
// le calculerait.
// Un texte que Qt ne relit pas tel quel (UTF-8 abîmé : U+FFFD ; BOM en tête : retiré) est écrit
// comme Qt le relit, ainsi que le fait le reste du programme.
void ajouterChampTexte(std::string_view octets, bool proteger, char separateur, std::string &tampon,
                       bool dejaRelu = false) {
    // Au tableur, la virgule et la tabulation aussi : le dialogue d'import de LibreOffice les
    // coche d'emblée avec le « ; » comme séparateurs, et couperait le champ en deux.
    const unsigned char masque = separateur == ';' ? 1 | 2 | 16 : 2;
    const auto *debut = reinterpret_cast<const unsigned char *>(octets.data());
    const auto *fin = debut + octets.size();
    bool guillemets = false, relire = !dejaRelu && octets.starts_with("\xEF\xBB\xBF");
    for (const unsigned char *p = debut; p < fin && !relire;) {
        const unsigned char sorte = kSortes[*p];
        if (sorte == 0) {
            ++p;
        } else if (sorte == 8) {
            const int n = LongueurSuiteUtf8(p, fin);
            if (n == 0 && !dejaRelu) relire = true;
            p += n == 0 ? 1 : n;
        } else {
            if (sorte & (masque | 4)) guillemets = true;
            ++p;
        }
    }
    if (relire) {
        const QByteArray relu = QString::fromUtf8(octets.data(), static_cast<qsizetype>(octets.size())).toUtf8();
        ajouterChampTexte(std::string_view(relu.constData(), static_cast<std::size_t>(relu.size())), proteger,
                          separateur, tampon, true);
        return;
    }
    const char d = octets.empty() ? '\0' : octets.front();
    const bool apostrophe = proteger && (d == '=' || d == '+' || d == '-' || d == '@' || d == '\t' || d == '\r');
    if (!guillemets) {
        if (apostrophe) tampon.push_back('\'');
        tampon.append(octets);
        return;
    }
    tampon.push_back('"');
    if (apostrophe) tampon.push_back('\'');
    for (std::size_t k = 0; k < octets.size();) {
        const std::size_t q = octets.find('"', k);
        if (q == std::string_view::npos) {
            tampon.append(octets.substr(k));
            break;
        }
        tampon.append(octets.substr(k, q + 1 - k));
        tampon.push_back('"');
        k = q + 1;
    }
    tampon.push_back('"');
}

// Phrase française pour une erreur du système, sur le fichier que l'utilisateur a choisi.
[[noreturn]] void echecFichier(const QString &cible, int e) {
    throw Refus(QStringLiteral("%1 (« %2 »)").arg(TexteErrno(e), cible));
}

void ecrireTout(int fd, std::string_view octets, const QString &cible) {
    const char *p = octets.data();
    std::size_t reste = octets.size();
    while (reste > 0) {
        const ssize_t n = ::write(fd, p, reste);
        if (n < 0) {
            if (errno == EINTR) continue;
            echecFichier(cible, errno);
        }
        p += n;
        reste -= static_cast<std::size_t>(n);
    }
}

}  // namespace

std::int64_t LireExport(Base &base, const FiltreExport &filtre, const std::function<void(const LigneExport &)> &ligne) {
    const bool compteParId = idEntier(base, "Compte"), categorieParId = idEntier(base, "Categorie");
    std::optional<FiltreAnnee> annee;
    if (filtre.annee) annee = FiltreAnneeDe(base, *filtre.annee, QStringLiteral("t.DateTransaction"));
    Instruction i(base, sqlExport(filtre, annee, compteParId, categorieParId));
    if (annee) annee->lier(i);
    if (filtre.idCompte) i.bind(3, *filtre.idCompte);
    std::optional<NomsParId> comptes, categories;
    if (compteParId) comptes.emplace(base, "Compte");
    if (categorieParId) categories.emplace(base, "Categorie");
    // La colonne de la requête, ou le nom lu par id quand la requête l'a laissé.
    const auto nom = [&](std::optional<NomsParId> &noms, const ChampBrut &id, int colonne) {
        if (noms && id.sorte == ChampBrut::Sorte::Entier) return noms->nom(id.entier);
        return i.champ(colonne);
    };
    std::int64_t n = 0;
    while (i.step()) {
        const ChampBrut type = i.champ(4), montant = i.champ(5), idCompte = i.champ(7), idCategorie = i.champ(8);
        // La règle de MontantSigne, appliquée ici aux champs déjà lus plutôt que par la requête.
        ChampBrut signe;
        if (const auto m = MontantSigneBrut(type, montant)) signe.sorte = ChampBrut::Sorte::Entier, signe.entier = *m;
        const LigneExport l{i.champ(0), i.champ(1), nom(comptes, idCompte, 2), nom(categories, idCategorie, 3),
                            type, montant, signe, i.champ(6), idCompte, idCategorie};
        ligne(l);
        ++n;
    }
    return n;
}

QByteArray TexteDixMilliemes(std::int64_t dixMilliemes) {
    std::string t;
    ajouterDixMilliemes(dixMilliemes, t);
    return QByteArray(t.data(), static_cast<qsizetype>(t.size()));
}

void FormatCsv::entete(std::string &tampon) const {
    if (forme_ == FormeExport::Script) {
        tampon.append("Numéro,Date,Compte,Catégorie,Type,Montant,Détails,idCompte,idCategorie\r\n");
    } else {
        // La marque d'ordre des octets : le tableur propose d'emblée UTF-8.
        tampon.append("\xEF\xBB\xBF"
                      "Numéro;Date;Compte;Catégorie;Type;Montant;Montant signé;Détails;idCompte;idCategorie\r\n");
    }
}

void FormatCsv::champTexte(const ChampBrut &c, std::string &tampon) const {
    const bool tableur = forme_ == FormeExport::Tableur;
    switch (c.sorte) {
    case ChampBrut::Sorte::Null: return;
    case ChampBrut::Sorte::Entier: ajouterEntier(c.entier, tampon); return;
    case ChampBrut::Sorte::Reel: ajouterReel(c.reel, tableur, tableur, tampon); return;
    case ChampBrut::Sorte::Texte:
    case ChampBrut::Sorte::Blob: ajouterChampTexte(c.octets, tableur, tableur ? ';' : ',', tampon); return;
    }
}

void FormatCsv::ligne(const LigneExport &l, std::string &tampon) const {
    const char sep = forme_ == FormeExport::Tableur ? ';' : ',';
    champTexte(l.numero, tampon);
    for (const ChampBrut *c : {&l.date, &l.compte, &l.categorie, &l.type, &l.montant}) {
        tampon.push_back(sep);
        champTexte(*c, tampon);
    }
    if (forme_ == FormeExport::Tableur) {
        tampon.push_back(sep);
        if (l.montantSigne.sorte == ChampBrut::Sorte::Entier) ajouterDixMilliemes(l.montantSigne.entier, tampon, true);
    }
    for (const ChampBrut *c : {&l.details, &l.idCompte, &l.idCategorie}) {
        tampon.push_back(sep);
        champTexte(*c, tampon);
    }
    tampon.append("\r\n", 2);
}

std::int64_t EcrireExport(Base &base, FormeExport forme, const FiltreExport &filtre,
                          const std::function<void(std::string_view)> &ecrire) {
    const FormatCsv format(forme);
    std::string tampon;
    tampon.reserve(kMorceau + 4096);
    format.entete(tampon);
    const std::int64_t n = LireExport(base, filtre, [&](const LigneExport &l) {
        format.ligne(l, tampon);
        if (tampon.size() >= kMorceau) {
            ecrire(tampon);
            tampon.clear();
        }
    });
    if (!tampon.empty()) ecrire(tampon);
    return n;
}

std::int64_t ExporterDansFichier(Base &base, FormeExport forme, const FiltreExport &filtre, const QString &cible,
                                 bool remplacer) {
    const QFileInfo fi(cible);
    if (!remplacer && fi.exists())
        throw Refus(QStringLiteral("le fichier « %1 » existe déjà : il n'est pas remplacé").arg(cible));
    if (fi.isDir()) echecFichier(cible, EISDIR);
    // Les provisoires d'un export arrêté net (programme tué, machine éteinte) sont retirés.
    RetirerProvisoiresAbandonnes(fi.absolutePath(), fi.fileName());
    const QString provisoire = CheminProvisoire(cible, ::getpid());
    const QByteArray local = QFile::encodeName(provisoire);
    ::unlink(local.constData());
    // 0600 : l'export contient les mêmes données bancaires que le fichier.
    int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) echecFichier(cible, errno);
    std::int64_t n = 0;
    try {
        // L'écriture sur le disque est lancée tous les quelques Mo, pendant que l'export continue :
        // le fsync de la fin n'attend plus tout le fichier d'un coup (un échec de ce lancement,
        // simple conseil au système, ressort au fsync).
        off_t ecrits = 0, lances = 0;
        n = EcrireExport(base, forme, filtre, [&](std::string_view morceau) {
            ecrireTout(fd, morceau, cible);
            ecrits += static_cast<off_t>(morceau.size());
            if (ecrits - lances >= kLancerEcriture) {
                ::sync_file_range(fd, lances, ecrits - lances, SYNC_FILE_RANGE_WRITE);
                lances = ecrits;
            }
        });
        if (::fsync(fd) != 0) echecFichier(cible, errno);
        const int f = fd;
        fd = -1;
        if (::close(f) != 0) echecFichier(cible, errno);
        if (remplacer) {
            // Le renommage remplace l'ancien d'un coup : on voit l'un ou l'autre, jamais un mélange.
            if (::rename(local.constData(), QFile::encodeName(cible).constData()) != 0) echecFichier(cible, errno);
            SynchroniserDossier(cible);
        } else {
            PublierFichier(provisoire, cible);
        }
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(local.constData());
        throw;
    }
    return n;
}

}  // namespace kesmar
