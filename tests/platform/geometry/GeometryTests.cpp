/*
 * Takes geometries and times through their conversions and back, and checks that nothing is lost
 * and that bad input is refused. Read and Write wrap the JSON converter: Read hands back its
 * HRESULT so that tests can expect a failure, while Write throws, since a geometry that exists
 * must be writable. Projection and time tests compare with values that can be computed by hand.
 */
#include "platform/GeometryJson.h"
#include "platform/Time.h"
#include "support/Testing.h"

namespace
{
// With the default type the JSON alone decides the form; any other type demands that form.
HRESULT Read(TextView json, IGeometry** geometry, GeometryType type = GeometryType::Null)
{
    return Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter)
        ->ToGeometry(Json::ParseObject(json), type, nullptr, VARIANT_FALSE, geometry);
}

String Write(IGeometry* geometry)
{
    const auto json = Json::NewObject();
    ThrowIfFailed(
        Create<IJSONGeometryConverter>(CLSID_JSONGeometryConverter)->GeometryToJSON(geometry, VARIANT_FALSE, json));
    return Json::ToString(json);
}
} // namespace

TEST(Geometry, EveryFormSurvivesJsonCloningAndADocument)
{
    // The texts are compared character by character after the round trip, so members stand in the
    // order in which they are written, and the fractions are exact in binary.
    for (const TextView json : {
             LR"({"x":1.5,"y":-2.25,"z":3.5,"m":4.5,"spatialReference":{"wkid":4326}})",
             LR"({"x":null,"y":null})",
             LR"({"hasM":true,"points":[[1.5,2.5,7.5],[3.5,4.5,null]]})",
             LR"({"hasZ":true,"hasM":true,"paths":[[[0.5,0.5,1.5,2.5],[1.5,1.5,3.5,4.5]],[[5.5,5.5,0.5,0.5]]]})",
             LR"({"rings":[[[0.5,0.5],[0.5,1.5],[1.5,1.5],[0.5,0.5]]],"spatialReference":{"wkt":"PROJCS[\"Own\"]"}})",
             LR"({"rings":[]})",
             LR"({"xmin":-1.5,"ymin":-2.5,"xmax":3.5,"ymax":4.5,"spatialReference":{"wkid":102100}})",
         })
    {
        ComPtr<IGeometry> geometry;
        ASSERT_OK(Read(json, &geometry));
        EXPECT_EQ(Write(SaveAndLoad<IGeometry>(CloneAs<IGeometry>(geometry))), String(json));
    }
}

TEST(Geometry, RefusesMalformedJsonAndDamagedBytes)
{
    ComPtr<IGeometry> geometry;
    // In turn: no known member, y missing, x not a number, a path of bare numbers, a vertex with
    // one coordinate, points that are no array, and an envelope without its maximum.
    for (const TextView json : {L"{}", LR"({"x":1})", LR"({"x":"a","y":1})", LR"({"paths":[[1,2]]})",
                                LR"({"rings":[[[1]]]})", LR"({"points":5})", LR"({"xmin":1,"ymin":2})"})
        EXPECT_HR(E_FAIL, Read(json, &geometry)) << ToUtf8(json);
    EXPECT_HR(E_FAIL, Read(LR"({"x":1,"y":2})", &geometry, GeometryType::Polygon));

    Shape line{GeometryType::Polyline, false, false, {{0, 0}, {1, 1}}, {0}};
    EXPECT_THROW(UnpackShape(ByteView(PackShape(line)).first(20)), ComFailure);
    // A second part would start at vertex 7 of a line that has only two.
    line.partStarts = {0, 7};
    EXPECT_THROW(UnpackShape(PackShape(line)), ComFailure);
}

TEST(Geometry, ProjectsBetweenDegreesAndMercatorAndRefusesAnyOther)
{
    const auto point = MakePoint({13.4, 52.5}, SpatialReferenceFromCode(wgs84Code));
    ASSERT_OK(point->Project(SpatialReferenceFromCode(oldWebMercatorCode)));
    EXPECT_NEAR(CoordinatesOf(point)->x, 1491681.177, 0.001);
    EXPECT_NEAR(CoordinatesOf(point)->y, 6891041.724, 0.001);

    // The refused call must leave the point in Mercator, since the next projection starts from
    // there and has to reach 52.5 again.
    EXPECT_HR(E_FAIL, point->Project(SpatialReferenceFromCode(27700)));
    EXPECT_TRUE(Contains(CurrentErrorText(), L"27700"));
    ASSERT_OK(point->Project(SpatialReferenceFromCode(wgs84Code)));
    EXPECT_NEAR(CoordinatesOf(point)->y, 52.5, 1e-12);

    const auto world = MakeEnvelope({-180, -90, 180, 90}, SpatialReferenceFromCode(wgs84Code));
    ASSERT_OK(world->Project(SpatialReferenceFromCode(webMercatorEpsgCode)));
    // Mercator's y has no finite value at the pole, so latitude 90 is held at the edge of the
    // square world.
    EXPECT_EQ(BoundsOf(world)->yMax, webMercatorHalfWorld);
}

TEST(Time, CountsMillisecondsOnBothSidesOfTheFirstOleDateAndInUtc)
{
    EXPECT_EQ(ConvertToJStime(25569.5), 43'200'000);
    // In a negative OLE date the fraction still counts forwards: -1.25 is day -1 at 06:00, so
    // 25570 days before 1970 plus 21,600,000 ms.
    EXPECT_EQ(ConvertToJStime(-1.25), -25570 * 86'400'000.0 + 21'600'000);
    // One moment after 1970, one just before it, and one before the OLE day zero, where the sign
    // rule changes.
    for (const double milliseconds : {1'700'000'000'123.0, -1.0, -3'000'000'000'001.0})
        EXPECT_EQ(ConvertToJStime(ConvertFromJStime(milliseconds)), milliseconds);

    const auto zone = Create<ITimeReference>(CLSID_TimeReference);
    zone->put_MinutesAheadOfUtc(60);
    const auto extent = MakeTimeExtent(3'601'000, std::nullopt);
    extent->putref_TimeReference(zone);
    const auto copy = CloneAs<ITimeValue>(extent);
    ASSERT_OK(copy->ConvertToUtc());
    // 3,601,000 ms at 60 minutes ahead is 1000 ms in UTC. The text must be in UTC for both: the
    // converted copy may not be shifted twice, nor the unconverted extent left as it is.
    EXPECT_EQ(TimeParameterText(copy), L"1000,null");
    EXPECT_EQ(TimeParameterText(extent), L"1000,null");
}
