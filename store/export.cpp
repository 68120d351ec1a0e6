// SPDX-License-Identifier: GPL-3.0-or-later
#include "export.h"

#include "sauvegarde.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kesmar {

namespace {

// Les phrases sont déjà françaises : ExpliquerErreur les rend telles quelles.
constexpr int kErreurKesmar = -1;

constexpr std::size_t kMorceau = 64 * 1024;

// Sous-requêtes plutôt que jointures : un id en double dans Compte ne double pas la ligne,
// et une transaction sans compte est exportée quand même.
QString sqlExport(const FiltreExport &f) {
    QString sql = QStringLiteral(
        "SELECT t.IndexTransaction, t.DateTransaction, "
        "(SELECT nom FROM Compte WHERE Compte.id = t.idCompte LIMIT 1), "
        "(SELECT nom FROM Categorie WHERE Categorie.id = t.idCategorie LIMIT 1), "
        "t.TypeTransaction, t.MontantTransaction, MontantSigne(t.TypeTransaction, t.MontantTransaction), "
        "t.DetailsTransaction, t.idCompte, t.idCategorie "
        "FROM Transactions AS t");
    QStringList conditions;
    if (f.annee) conditions << QStringLiteral("Year(t.DateTransaction) = ?1");
    if (f.idCompte) conditions << QStringLiteral("t.idCompte = ?2");
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return sql + QStringLiteral(" ORDER BY t.DateTransaction, t.IndexTransaction");
}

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

// Longueur de la suite UTF-8 valide (ni surlongue, ni demi-code, ni au-delà de U+10FFFF) qui
// commence en p, 0 si elle est abîmée.
int suiteUtf8(const unsigned char *p, const unsigned char *fin) {
    const unsigned char c = *p;
    int n = 0;
    std::uint32_t code = 0, minimum = 0;
    if ((c & 0xE0) == 0xC0) n = 1, code = c & 0x1F, minimum = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 2, code = c & 0x0F, minimum = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 3, code = c & 0x07, minimum = 0x10000;
    else return 0;
    if (fin - p <= n) return 0;
    for (int k = 1; k <= n; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n + 1;
}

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
    // En non signé : le plus petit entier n'a pas d'opposé signé.
    const bool negatif = v < 0;
    const std::uint64_t a = negatif ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    char t[32];
    char *p = t;
    if (negatif) *p++ = '-';
    p = std::to_chars(p, t + sizeof t, a / 10000).ptr;
    std::uint64_t fraction = a % 10000;
    if (fraction == 0) {
        tampon.append(t, p);
        return;
    }
    int chiffres = 4;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --chiffres;
    }
    *p++ = ',';
    for (int k = chiffres - 1; k >= 0; --k) {
        p[k] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    p += chiffres;
    if (guillemets) tampon.push_back('"');
    tampon.append(t, p);
    if (guillemets) tampon.push_back('"');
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
            const int n = suiteUtf8(p, fin);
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
    QString cause;
    switch (e) {
    case ENOSPC:
    case EDQUOT: cause = QStringLiteral("le disque est plein"); break;
    case EFBIG: cause = QStringLiteral("le fichier dépasse la taille permise"); break;
    case EACCES:
    case EPERM: cause = QStringLiteral("l'accès est refusé"); break;
    case EROFS: cause = QStringLiteral("le disque est en lecture seule"); break;
    case ENOENT:
    case ENOTDIR: cause = QStringLiteral("le dossier n'existe pas"); break;
    case EISDIR: cause = QStringLiteral("c'est un dossier"); break;
    case ENAMETOOLONG: cause = QStringLiteral("le nom est trop long"); break;
    case EIO: cause = QStringLiteral("erreur d'entrée-sortie du disque"); break;
    default: cause = QString::fromLocal8Bit(std::strerror(e)); break;
    }
    throw ErreurBD(kErreurKesmar, QStringLiteral("%1 (« %2 »)").arg(cause, cible));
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

void synchroniserDossier(const QString &fichier) {
    const int fd = ::open(QFile::encodeName(QFileInfo(fichier).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::int64_t LireExport(Base &base, const FiltreExport &filtre, const std::function<void(const LigneExport &)> &ligne) {
    Instruction i(base, sqlExport(filtre));
    if (filtre.annee) i.bind(1, *filtre.annee);
    if (filtre.idCompte) i.bind(2, *filtre.idCompte);
    std::int64_t n = 0;
    while (i.step()) {
        const LigneExport l{i.champ(0), i.champ(1), i.champ(2), i.champ(3), i.champ(4),
                            i.champ(5), i.champ(6), i.champ(7), i.champ(8), i.champ(9)};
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
        throw ErreurBD(kErreurKesmar, QStringLiteral("le fichier « %1 » existe déjà : il n'est pas remplacé").arg(cible));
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
        n = EcrireExport(base, forme, filtre, [&](std::string_view morceau) { ecrireTout(fd, morceau, cible); });
        if (::fsync(fd) != 0) echecFichier(cible, errno);
        const int f = fd;
        fd = -1;
        if (::close(f) != 0) echecFichier(cible, errno);
        if (remplacer) {
            // Le renommage remplace l'ancien d'un coup : on voit l'un ou l'autre, jamais un mélange.
            if (::rename(local.constData(), QFile::encodeName(cible).constData()) != 0) echecFichier(cible, errno);
            synchroniserDossier(cible);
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
