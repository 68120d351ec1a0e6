// SPDX-License-Identifier: GPL-3.0-or-later
#include "lecteurJet.h"

#include "outil.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QtEndian>

// mdbtools.h inclut glib à l'intérieur de son extern "C" : glib d'abord.
#include <glib.h>
#include <mdbtools.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>

namespace kesmar::outil {

namespace {

// ---------------------------------------------------------------- libmdb, avec soin

struct FermerMdb {
    void operator()(MdbHandle *m) const { mdb_close(m); }
};
struct LibererTable {
    void operator()(MdbTableDef *t) const { mdb_free_tabledef(t); }
};
using PtrMdb = std::unique_ptr<MdbHandle, FermerMdb>;
using PtrTable = std::unique_ptr<MdbTableDef, LibererTable>;

constexpr int kMasqueDebut = 0x1fff;  // les bits hauts du début d'une ligne sont des drapeaux
constexpr std::size_t kTexteMax = std::size_t(256) << 20;

enum class Genre { Cle, Valeur };  // une clé doit être un entier

struct ColonneVoulue {
    QString nom;
    Genre genre = Genre::Valeur;
};

struct TableLue {
    QString nom;
    PtrTable table;
    std::vector<int> colonnes;  // position dans la table de chaque colonne voulue
};

[[noreturn]] void endommage(const QString &chemin, const QString &table) {
    Refuser(QStringLiteral("L'ancien fichier « %1 » est endommagé : une ligne de la table « %2 » est illisible.")
                .arg(chemin, table));
}

bool typeLisible(int type, Genre genre) {
    switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: return true;
    case MDB_BOOL:
    case MDB_COMPLEX:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_NUMERIC:
    case MDB_DATETIME:
    case MDB_TEXT:
    case MDB_MEMO: return genre == Genre::Valeur;
    default: return false;
    }
}

TableLue ouvrirTable(MdbHandle *mdb, const QString &chemin, const QString &nom, const QList<ColonneVoulue> &voulues) {
    MdbCatalogEntry *entree = nullptr;
    for (guint k = 0; mdb->catalog && k < mdb->catalog->len; ++k) {
        auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, k));
        if (e && e->object_type == MDB_TABLE &&
            QString::fromUtf8(e->object_name).compare(nom, Qt::CaseInsensitive) == 0) {
            entree = e;
            break;
        }
    }
    if (!entree)
        Refuser(QStringLiteral("L'ancien fichier « %1 » n'a pas de table « %2 » : ce n'est pas un fichier de "
                               "l'ancien programme, ou il est incomplet.")
                    .arg(chemin, nom));
    TableLue t{nom, PtrTable(mdb_read_table(entree)), {}};
    // Sans carte des pages (ou trop courte pour son en-tête de 5 octets), libmdb lirait
    // l'adresse 0 ou au-delà de la carte au premier mdb_fetch_row : refusée avant.
    if (!t.table || !t.table->usage_map || t.table->map_sz < 5 || !mdb_read_columns(t.table.get()) ||
        !t.table->columns)
        Refuser(QStringLiteral("L'ancien fichier « %1 » est endommagé : la table « %2 » est illisible.").arg(chemin, nom));
    for (const ColonneVoulue &v : voulues) {
        int trouvee = -1;
        for (guint k = 0; k < t.table->columns->len; ++k) {
            auto *c = static_cast<MdbColumn *>(g_ptr_array_index(t.table->columns, k));
            if (QString::fromUtf8(c->name).compare(v.nom, Qt::CaseInsensitive) == 0) {
                trouvee = static_cast<int>(k);
                break;
            }
        }
        if (trouvee < 0)
            Refuser(QStringLiteral("La table « %1 » de l'ancien fichier « %2 » n'a pas de colonne « %3 » : "
                                   "ce n'est pas un fichier de l'ancien programme, ou il est incomplet.")
                        .arg(nom, chemin, v.nom));
        auto *c = static_cast<MdbColumn *>(g_ptr_array_index(t.table->columns, trouvee));
        if (!typeLisible(c->col_type, v.genre))
            Refuser(QStringLiteral("La colonne « %1 » de la table « %2 » de l'ancien fichier « %3 » est d'un type "
                                   "que kesmar ne sait pas reprendre%4.")
                        .arg(v.nom, nom, chemin,
                             v.genre == Genre::Cle ? QStringLiteral(" (il faut un entier)") : QString()));
        t.colonnes.push_back(trouvee);
    }
    return t;
}

// La table du catalogue (MSysObjects, page 2) lue comme ouvrirTable lit les nôtres : sans carte
// des pages, mdb_read_catalog ferait lire l'adresse 0 à libmdb (mdb_map_find_next).
bool catalogueLisible(MdbHandle *mdb) {
    MdbCatalogEntry entree{};
    entree.mdb = mdb;
    entree.object_type = MDB_TABLE;
    entree.table_pg = 2;
    std::snprintf(entree.object_name, sizeof entree.object_name, "MSysObjects");
    const PtrTable t(mdb_read_table(&entree));
    return t && t->usage_map && t->map_sz >= 5;
}

class LecteurChamps {
public:
    LecteurChamps(MdbHandle *mdb, QString chemin) : mdb_(mdb), chemin_(std::move(chemin)) {}
    int heuresIgnorees = 0;

    Valeur lire(const TableLue &t, int position, const MdbField &f) {
        auto *col = static_cast<MdbColumn *>(g_ptr_array_index(t.table->columns, position));
        if (col->col_type == MDB_BOOL) return Valeur(static_cast<std::int64_t>(f.is_null ? 0 : 1));  // la valeur est le drapeau
        if (f.is_null) return Valeur();
        // Gardée dans la page même pour un champ faux (exiger le refuse avant toute lecture) :
        // une adresse hors du tampon serait déjà un comportement indéfini.
        const unsigned char *p = mdb_->pg_buf + std::clamp(f.start, 0, static_cast<int>(sizeof mdb_->pg_buf));
        const auto exiger = [&](int n) {
            if (f.start < 0 || f.siz < n || f.start + n > mdb_->fmt->pg_size) endommage(chemin_, t.nom);
        };
        switch (col->col_type) {
        case MDB_BYTE: exiger(1); return Valeur(static_cast<std::int64_t>(p[0]));
        case MDB_INT: exiger(2); return Valeur(static_cast<std::int64_t>(qFromLittleEndian<qint16>(p)));
        case MDB_LONGINT:
        case MDB_COMPLEX: exiger(4); return Valeur(static_cast<std::int64_t>(qFromLittleEndian<qint32>(p)));
        case MDB_FLOAT:
            exiger(4);
            return Valeur(static_cast<double>(std::bit_cast<float>(qFromLittleEndian<quint32>(p))));
        case MDB_DOUBLE:
            // Les 8 octets tels quels : aucun passage par un texte à 16 chiffres.
            exiger(8);
            return Valeur(std::bit_cast<double>(qFromLittleEndian<quint64>(p)));
        case MDB_MONEY:
            exiger(8);
            return Valeur(static_cast<double>(qFromLittleEndian<qint64>(p)) / 10000.0);
        case MDB_DATETIME:
            exiger(8);
            return DateJet(std::bit_cast<double>(qFromLittleEndian<quint64>(p)), heuresIgnorees);
        case MDB_NUMERIC: {
            exiger(17);
            char *s = mdb_numeric_to_string(mdb_, f.start, col->col_scale, col->col_prec);
            const QString texte = QString::fromUtf8(s ? s : "");
            g_free(s);
            bool ok = false;
            const double d = QLocale::c().toDouble(texte, &ok);
            return ok ? Valeur(d) : Valeur(texte);
        }
        case MDB_TEXT:
        case MDB_MEMO: return Valeur(texte(t, col->col_type, f));
        default: endommage(chemin_, t.nom);
        }
    }

private:
    QString texte(const TableLue &t, int type, const MdbField &f) {
        if (f.start < 0 || f.siz < 0 || f.start + f.siz > mdb_->fmt->pg_size) endommage(chemin_, t.nom);
        // libmdb écrit dans un tampon de bind_size octets : assez pour le texte entier en UTF-8
        // (au plus deux octets par octet lu), sinon il serait coupé sans le dire.
        std::size_t besoin = 2 * static_cast<std::size_t>(f.siz) + 64;
        if (type == MDB_MEMO && f.siz >= MDB_MEMO_OVERHEAD) {
            const quint32 longueur = qFromLittleEndian<quint32>(mdb_->pg_buf + f.start);
            if (!(longueur & 0x80000000u)) besoin = std::max(besoin, 2 * std::size_t(longueur & 0x3fffffffu) + 64);
            // Un texte rangé sur une autre page est lu par libmdb sur la longueur de sa ligne là-bas,
            // sans égard à celle annoncée ici : un tampon plein lui ferait écrire un octet au-delà.
            besoin = std::max(besoin, 2 * static_cast<std::size_t>(mdb_->fmt->pg_size) + 64);
        }
        if (besoin > kTexteMax)
            Refuser(QStringLiteral("Un texte de la table « %1 » de l'ancien fichier « %2 » est trop long pour être repris.")
                        .arg(t.nom, chemin_));
        mdb_set_bind_size(mdb_, besoin);
        char *s = mdb_col_to_string(mdb_, mdb_->pg_buf, f.start, type, f.siz);
        QString r = QString::fromUtf8(s ? s : "");
        g_free(s);
        if (r.isNull()) r = QStringLiteral("");  // texte vide, jamais Null
        return r;
    }

    MdbHandle *mdb_;
    QString chemin_;
};

// Parcourt les lignes d'une table ; parLigne reçoit les champs rangés par position de colonne.
template <class F>
void parcourir(MdbHandle *mdb, const QString &chemin, TableLue &t, F &&parLigne) {
    MdbTableDef *table = t.table.get();
    mdb_rewind_table(table);
    const unsigned nb = table->num_cols;
    std::vector<MdbField> champs(std::max(nb, 1u));
    std::vector<const MdbField *> parPosition(std::max(nb, 1u));
    while (mdb_fetch_row(table)) {
        int debut = 0;
        std::size_t taille = 0;
        if (table->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &debut, &taille) != 0)
            endommage(chemin, t.nom);
        debut &= kMasqueDebut;
        // Le nombre rendu est celui des colonnes de la ligne (moins que la table si des colonnes
        // ont été ajoutées depuis : celles-là sont Null) ; négatif pour une ligne incohérente.
        if (mdb_crack_row(table, debut, taille, champs.data()) < 0) endommage(chemin, t.nom);
        std::fill(parPosition.begin(), parPosition.end(), nullptr);
        for (unsigned k = 0; k < nb; ++k) {
            const int c = champs[k].colnum;
            if (c < 0 || c >= static_cast<int>(nb)) endommage(chemin, t.nom);
            parPosition[static_cast<std::size_t>(c)] = &champs[k];
        }
        for (int c : t.colonnes)
            if (!parPosition[static_cast<std::size_t>(c)]) endommage(chemin, t.nom);
        parLigne(parPosition);
    }
}

}  // namespace

// ---------------------------------------------------------------- lecture

// La partie fractionnaire (l'heure) est toujours positive, même pour les jours d'avant 1899.
Valeur DateJet(double valeur, int &heuresIgnorees) {
    const auto texteBrut = [&] { return Valeur(QString::number(valeur, 'g', 17)); };
    if (!std::isfinite(valeur) || std::fabs(valeur) > 4.0e6) return texteBrut();
    double jour = std::trunc(valeur);
    long long secondes = std::llround(std::fabs(valeur - jour) * 86400.0);
    if (secondes >= 86400) {
        jour += 1;
        secondes = 0;
    }
    if (secondes != 0) ++heuresIgnorees;
    const QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(jour));
    if (!d.isValid() || d.year() < 1 || d.year() > 9999) return texteBrut();
    return Valeur(QStringLiteral("%1-%2-%3")
                      .arg(d.year(), 4, 10, QChar(u'0'))
                      .arg(d.month(), 2, 10, QChar(u'0'))
                      .arg(d.day(), 2, 10, QChar(u'0')));
}


QString ExaminerFichierJet(const QString &chemin) {
    const QFileInfo fi(chemin);
    if (!fi.exists()) Refuser(QStringLiteral("L'ancien fichier « %1 » n'existe pas.").arg(chemin));
    if (!fi.isFile()) Refuser(QStringLiteral("« %1 » n'est pas un fichier.").arg(chemin));
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        Refuser(QStringLiteral("L'ancien fichier « %1 » ne peut pas être lu : %2.").arg(chemin, f.errorString()));
    const QByteArray tete = f.read(0x20);
    const QByteArray marque = tete.mid(4, 16);
    const bool jet = marque == QByteArray("Standard Jet DB\0", 16);
    const bool ace = marque == QByteArray("Standard ACE DB\0", 16);
    if (tete.size() < 0x20 || (!jet && !ace))
        Refuser(QStringLiteral("« %1 » n'est pas un fichier Access (Jet) : il ne peut pas être converti.").arg(chemin));
    const int version = static_cast<unsigned char>(tete[0x14]);
    const qint64 page = version == 0 ? 2048 : 4096;
    if (fi.size() < 3 * page || fi.size() % page != 0)
        Refuser(QStringLiteral("L'ancien fichier « %1 » est incomplet (sa taille n'est pas un nombre entier de pages) : "
                               "il a peut-être été mal copié.")
                    .arg(chemin));
    if (ace) return QStringLiteral("ACE");
    return version == 0 ? QStringLiteral("Jet 3") : QStringLiteral("Jet 4");
}

AncienneBase LireAncienneBase(const QString &chemin,
                              const std::function<void(std::int64_t, std::int64_t)> &progression, bool gardes) {
    AncienneBase a;
    a.format = ExaminerFichierJet(chemin);
    // libmdb rend les textes dans le jeu de MDBICONV s'il est donné : il nous faut de l'UTF-8.
    qunsetenv("MDBICONV");
    PtrMdb mdb(mdb_open(QFile::encodeName(chemin).constData(), MDB_NOFLAGS));
    if (!mdb) Refuser(QStringLiteral("L'ancien fichier « %1 » ne peut pas être lu par libmdb.").arg(chemin));
    if ((gardes && !catalogueLisible(mdb.get())) || !mdb_read_catalog(mdb.get(), MDB_TABLE))
        Refuser(QStringLiteral("L'ancien fichier « %1 » est endommagé : sa liste de tables est illisible.").arg(chemin));

    // Toutes les tables et colonnes sont cherchées avant de lire une seule ligne.
    const ColonneVoulue id{QStringLiteral("id"), Genre::Cle}, nom{QStringLiteral("nom")};
    TableLue comptes = ouvrirTable(mdb.get(), chemin, QStringLiteral("Compte"), {id, nom});
    TableLue categories = ouvrirTable(mdb.get(), chemin, QStringLiteral("Categorie"), {id, nom});
    TableLue transactions = ouvrirTable(
        mdb.get(), chemin, QStringLiteral("Transactions"),
        {{QStringLiteral("IndexTransaction"), Genre::Cle}, {QStringLiteral("DateTransaction")},
         {QStringLiteral("DetailsTransaction")}, {QStringLiteral("TypeTransaction")},
         {QStringLiteral("MontantTransaction")}, {QStringLiteral("idCompte")}, {QStringLiteral("idCategorie")}});

    LecteurChamps lecteur(mdb.get(), chemin);
    for (const auto &paire : {std::pair{&comptes, &a.comptes}, std::pair{&categories, &a.categories}}) {
        TableLue *table = paire.first;
        std::vector<AncienneEntree> *cible = paire.second;
        parcourir(mdb.get(), chemin, *table, [&](const std::vector<const MdbField *> &champs) {
            const auto c0 = static_cast<std::size_t>(table->colonnes[0]), c1 = static_cast<std::size_t>(table->colonnes[1]);
            cible->push_back({lecteur.lire(*table, table->colonnes[0], *champs[c0]),
                              lecteur.lire(*table, table->colonnes[1], *champs[c1])});
        });
    }
    const std::int64_t total = transactions.table->num_rows;
    std::int64_t lues = 0;
    if (progression) progression(0, total);
    parcourir(mdb.get(), chemin, transactions, [&](const std::vector<const MdbField *> &champs) {
        const auto v = [&](int k) {
            const int c = transactions.colonnes[static_cast<std::size_t>(k)];
            return lecteur.lire(transactions, c, *champs[static_cast<std::size_t>(c)]);
        };
        a.transactions.push_back({v(0), v(1), v(2), v(3), v(4), v(5), v(6)});
        if (progression) progression(++lues, total);
    });
    a.heuresIgnorees = lecteur.heuresIgnorees;
    return a;
}

}  // namespace kesmar::outil
